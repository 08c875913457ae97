/*
 * Defines the program's entry point, which has JUCE run NewProjectApplication.
 */
#include "app/OlvaneApplication.h"

START_JUCE_APPLICATION (NewProjectApplication)
