// MP3 to WAV: the input decoded through an audio source (an input plug-in for MP3 files) and
// written as PCM WAV through libsndfile.
#pragma once

class CTrackItem;

// The converter of MP3 to WAV. A failed or stopped conversion leaves no WAV file and the item
// unchecked.
void ConvertMp3ToWav(CTrackItem* item);
