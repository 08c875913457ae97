// Draws the demo store's product images, notification banners and product sounds from its
// products.json and notifications.json, so the committed pictures can always be made again:
//   olvane-store-demo-art <data folder>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The same seed gives the same colour on every run, because only the hue varies, and it comes from
// the text's hash.
juce::Colour colourFor (const juce::String& seed)
{
    // The mask drops the sign of the hash as well as its high bits, so the hue stays from 0 up to
    // but not including 1.
    auto hue = (float) (juce::String (seed).hashCode() & 0xffff) / 65536.0f;
    return juce::Colour::fromHSV (hue, 0.55f, 0.62f, 1.0f);
}

// Takes the first letters of up to two words and passes over words that start with a digit or
// sign: "Deep: 808 Kit" gives "DK". An empty name gives no initials, which the placeholders rely
// on.
juce::String initialsOf (const juce::String& name)
{
    juce::String initials;

    for (auto& word : juce::StringArray::fromTokens (name, " :", {}))
        if (word.isNotEmpty() && juce::CharacterFunctions::isLetter (word[0]) && initials.length() < 2)
            initials << juce::String::charToString (word[0]).toUpperCase();

    return initials;
}

/** A simple sign of the kind of product, in the lower part of the icon. */
void drawMotif (juce::Graphics& g, const juce::String& type, juce::Rectangle<float> area)
{
    g.setColour (juce::Colours::white.withAlpha (0.85f));

    if (type == "plugins")
    {
        // Three knobs side by side, their pointers at -2.2, -0.6 and 1.0 radians clockwise from
        // the top.
        for (int i = 0; i < 3; ++i)
        {
            auto knob = area.withWidth (area.getWidth() / 3).translated (area.getWidth() / 3 * (float) i, 0).reduced (8);
            auto square = knob.withSizeKeepingCentre (knob.getHeight(), knob.getHeight());
            g.drawEllipse (square, 3.0f);
            auto centre = square.getCentre();
            auto angle = -2.2f + 1.6f * (float) i;
            g.drawLine ({ centre, centre.getPointOnCircumference (square.getWidth() * 0.4f, angle) }, 3.0f);
        }
    }
    else if (type == "presets")
    {
        // Three outlines stacked like cards: each is 12 narrower than the one before and sits 8
        // further right and 6 higher.
        for (int i = 0; i < 3; ++i)
            g.drawRoundedRectangle (area.reduced (20.0f + 6.0f * (float) i, 6.0f).translated (8.0f * (float) i - 8.0f, -6.0f * (float) i + 6.0f), 4.0f, 2.5f);
    }
    else if (type == "software")
    {
        // The outline has to be drawn first, since removeFromTop cuts the title bar's strip off
        // the window rectangle itself.
        auto window = area.reduced (22, 4);
        g.drawRoundedRectangle (window, 5.0f, 3.0f);
        g.fillRect (window.removeFromTop (9.0f));
    }
    else
    {
        // Any other type, an empty one included, gets a grid of two by two pads: i % 2 is the
        // column and i / 2 the row.
        auto grid = area.withSizeKeepingCentre (area.getHeight(), area.getHeight()).reduced (2);
        auto half = grid.getWidth() / 2;

        for (int i = 0; i < 4; ++i)
            g.fillRoundedRectangle (juce::Rectangle<float> (grid.getX() + half * (float) (i % 2), grid.getY() + half * (float) (i / 2), half, half).reduced (4), 4.0f);
    }
}

juce::Image drawIcon (const juce::String& name, const juce::String& type, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 192, 192, true);
    juce::Graphics g (image);
    auto bounds = image.getBounds().toFloat().reduced (4);

    g.setColour (colour);
    g.fillRoundedRectangle (bounds, 24.0f);
    // The darker lower part is rounded at all four corners, so the 24-high strip after it squares
    // off the top two and leaves a straight edge across the icon.
    g.setColour (colour.darker (0.35f));
    g.fillRoundedRectangle (bounds.withTrimmedTop (bounds.getHeight() * 0.6f), 24.0f);
    g.fillRect (bounds.withTrimmedTop (bounds.getHeight() * 0.6f).withHeight (24.0f));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (72.0f, juce::Font::bold));
    g.drawText (initialsOf (name), bounds.withHeight (bounds.getHeight() * 0.6f), juce::Justification::centred);

    drawMotif (g, type, bounds.withTrimmedTop (bounds.getHeight() * 0.62f).reduced (10, 8));
    return image;
}

juce::Image drawBanner (const juce::String& title, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 640, 160, true);
    juce::Graphics g (image);
    auto bounds = image.getBounds().toFloat();

    g.setColour (colour.darker (0.3f));
    g.fillRect (bounds);
    // The circle spans x 420 to 740 and y -80 to 240, so the image's edges cut it to a curved
    // shape on the right.
    g.setColour (colour);
    g.fillEllipse (bounds.getRight() - 220, -80, 320, 320);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (40.0f, juce::Font::bold));
    g.drawFittedText (title, image.getBounds().reduced (28, 20).withTrimmedRight (160), juce::Justification::centredLeft, 2);
    return image;
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to a file that exists, so without this the new picture would land
    // behind the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A short tone with a soft start and end, a few kilobytes of Ogg Vorbis. */
bool saveSound (const juce::File& file, double frequency)
{
    constexpr double rate = 22050.0;
    juce::AudioBuffer<float> buffer (1, (int) (rate * 1.2));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        auto t = i / rate;
        // The volume rises over the first 0.05 seconds and decays to about 3% by the end, which
        // avoids clicks. With the overtone the peak stays below 0.4 * 1.3 = 0.52, so nothing
        // clips.
        auto envelope = std::min (1.0, t * 20.0) * std::exp (-3.0 * t);
        buffer.setSample (0, i, (float) (0.4 * envelope * (std::sin (juce::MathConstants<double>::twoPi * frequency * t)
                                                           + 0.3 * std::sin (juce::MathConstants<double>::twoPi * frequency * 2.0 * t))));
    }

    file.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream> (file);

    if (! out->openedOk())
        return false;

    juce::OggVorbisAudioFormat format;
    // The writer owns the stream only if it was created. Hence out keeps it until after the null
    // check and lets go of it then; releasing earlier would leak it on failure, and not at all
    // would delete it twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), rate, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    out.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// A missing or malformed file gives a void value rather than an error, so callers must check for
// an array.
juce::var readJson (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: olvane-store-demo-art <data folder>\n";
        return 2;
    }

    // Must outlive all the drawing below, as JUCE's fonts and graphics need it.
    juce::ScopedJuceInitialiser_GUI juce;
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    auto images = folder.getChildFile ("images");
    auto sounds = folder.getChildFile ("sounds");
    images.createDirectory();
    sounds.createDirectory();

    auto products = readJson (folder.getChildFile ("products.json"));

    if (! products.isArray())
    {
        std::cerr << "no products.json in " << folder.getFullPathName() << "\n";
        return 1;
    }

    int written = 0;
    juce::StringArray drawn;
    // Records the name even when the write failed, so a shared picture is tried once. A failure is
    // reported and the run goes on.
    auto write = [&] (bool ok, const juce::File& file)
    {
        if (! ok)
            std::cerr << "could not write " << file.getFullPathName() << "\n";

        written += ok ? 1 : 0;
        drawn.add (file.getFileName());
    };

    for (auto& product : *products.getArray())
    {
        auto name = product["name"].toString(), type = product["type"].toString();

        if (auto icon = product["icon_id"].toString(); icon.isNotEmpty())
            write (savePng (drawIcon (name, type, colourFor (name)), images.getChildFile (icon + ".png")), images.getChildFile (icon + ".png"));

        // Products can share a placeholder: the first one's type decides its motif, and a picture
        // already drawn under that name is kept.
        if (auto placeholder = product["placeholder_id"].toString(); placeholder.isNotEmpty() && ! drawn.contains (placeholder + ".png"))
            write (savePng (drawIcon ("", type, juce::Colour (0xff6b7280)), images.getChildFile (placeholder + ".png")), images.getChildFile (placeholder + ".png"));

        if (auto* list = product["sounds"].getArray())
            for (int i = 0; i < list->size(); ++i)
            {
                auto file = sounds.getChildFile (list->getReference (i).toString() + ".ogg");
                // The id's hash picks 0 to 7 semitones above 220 Hz, 7 being about 330 Hz, so all
                // sounds of one product have the same pitch.
                write (saveSound (file, 220.0 * std::pow (2.0, (double) (product["id"].toString().hashCode() & 7) / 12.0)), file);
            }
    }

    auto notifications = readJson (folder.getChildFile ("notifications.json"));

    // Unlike the products, notifications are optional: without an array no banners are drawn. A
    // banner never replaces a picture drawn earlier in this run.
    if (auto* list = notifications.getArray())
        for (auto& notification : *list)
            if (auto image = notification["image_id"].toString(); image.isNotEmpty() && ! drawn.contains (image + ".png"))
                write (savePng (drawBanner (notification["title"].toString(), colourFor (notification["title"].toString())),
                                images.getChildFile (image + ".png")), images.getChildFile (image + ".png"));

    std::cout << "wrote " << written << " files below " << folder.getFullPathName() << "\n";
    return 0;
}
