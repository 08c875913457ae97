#pragma once

#include <juce_core/juce_core.h>

/** One module build to publish to the store, as the publishing dialog hands it over. */
struct PublishInfo
{
    juce::String name;
    juce::String productID;         ///< the store's ID of the product to update
    juce::String accountURL;        ///< not used by the store client
    juce::String buildComments;
    juce::String manufacturerName;  ///< not used by the store client
    juce::String manufacturerID;    ///< decimal; sent for new products only
    juce::int32 build = 0;          ///< 1 or less: a new product
    juce::String windowsDemoFile;   ///< full paths of the files to upload; the demo pair only
    juce::String macDemoFile;       ///< goes up when hasDemo is set
    juce::String windowsFile;
    juce::String macFile;
    juce::String resourceFile;
    bool hasDemo = false;
};
