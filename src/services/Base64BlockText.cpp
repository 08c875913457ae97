#include "services/Base64BlockText.h"

namespace olvane::services
{
bool IsDecodableBase64BlockText (const juce::String& text)
{
    if (! text.containsChar ('.'))
        return false;

    const auto count = text.upToFirstOccurrenceOf (".", false, false);
    const auto characters = text.length() - count.length() - 1;

    // Six bits a character; the last character may carry a partial byte.
    return count.isNotEmpty() && count.containsOnly ("0123456789") && count.length() <= 9
           && count.getIntValue() <= (characters * 6) / 8 + 1;
}
} // namespace olvane::services
