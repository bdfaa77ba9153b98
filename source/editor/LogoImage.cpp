/*
 * Decodes the compiled-in logo bytes using whichever image format the framework recognises.
 */
#include "editor/LogoImage.h"

#include <KestranoLogoData.h>

juce::Image loadLogoImage()
{
    return juce::ImageFileFormat::loadFrom(KestranoLogoData::logo_png,
                                           (size_t)KestranoLogoData::logo_pngSize);
}
