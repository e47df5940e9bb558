// Small helpers shared by the whole engine.
#pragma once

#include "core/color_text.h"
#include "core/heap_blocks.h"
#include "core/point_raster.h"
#include "core/text_helpers.h"
