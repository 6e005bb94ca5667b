// The WAV chunk walker and reader live with the file probes in the core.
#pragma once

#include "core/WavReader.h"
