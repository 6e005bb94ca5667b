// Steps the converters of the OGG and WMA modes share: the end of an item after a stop, and the
// whole CD track read into memory with its failure message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CTrackItem;

// A stop seen in the middle of the item: it stays checked for the next run and the worker stops.
void EndItemOnStop(CTrackItem* item);

// The item's CD track into memory (percent 0 to 50). Null when it could not be read or the run
// was stopped; the item is then ended (unchecked with a message, or checked after a stop).
std::unique_ptr<uint8_t[]> ReadCdTrackForEncoding(CTrackItem* item, size_t* size);
