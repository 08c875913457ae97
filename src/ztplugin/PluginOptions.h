#pragma once

#include "framework/plugin/ZtpluginAudioProcessor.h"

/** What the plug-in binary hands its processor in every format: the standalone application's
    command line, the loading scene and the status strip of the product's own views. */
ZtpluginAudioProcessor::Options MakePluginOptions();
