// The converters of the WMA modes over the application's WMA codec: CD to WMA, WAV to WMA and
// WMA to WAV. A stop or a failed write ends the item with its partial output deleted.
#pragma once

class CTrackItem;
class CWmaCodec;

// The codec's twelve attribute texts from the item's tags (all empty when the item's WMA tag
// switch is off).
void SetWmaAttributesFromTags(CTrackItem* item, CWmaCodec& codec);

void ConvertCdToWma(CTrackItem* item);
void ConvertWavToWma(CTrackItem* item);
void ConvertWmaToWav(CTrackItem* item);
