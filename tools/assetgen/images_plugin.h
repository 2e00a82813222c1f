// Images of the controller plug-in ("orvexplugin/...": record icons,
// trigger modes, toolbar buttons, palette icons, custom button pictograms)
// and the product logos ("orvexlogo/...").
#pragma once

#include <vector>

#include "images.h"

// Rows to append to the named-image table.
const std::vector<NamedImage>& PluginImages();
