/*
 * Ends an item that a stop has caught halfway and reads a whole CD track into memory. When the
 * caller gets null, the item's fields are already settled.
 */
#include "audio/ConverterSteps.h"

#include "audio/ConversionRun.h"
#include "audio/Ripping.h"
#include "core/TrackItem.h"
#include "platform/MessageBox.h"

void EndItemOnStop(CTrackItem* item) {
  item->busy = false;
  item->percent = 0;
  item->checked = true;
  StopConversionWorker();
}

std::unique_ptr<uint8_t[]> ReadCdTrackForEncoding(CTrackItem* item, size_t* size) {
  std::unique_ptr<uint8_t[]> buffer = ReadCdTrackToMemory(item, size);
  // The stop is tested even after a complete read, so a full buffer is dropped then.
  if (buffer && !IsConversionStopRequested()) return buffer;
  buffer.reset();
  if (IsConversionStopRequested()) {
    EndItemOnStop(item);
    return nullptr;
  }
  item->busy = false;
  item->percent = 0;
  item->checked = false;
  // The drive object gives nothing both when memory runs out and when the disc cannot be read.
  MsgBox::Show(
      "There's no free memory to complite operation, or the track could not be read from the "
      "CD.\n\nPlease, close some unused applications, or check the disc.",
      {}, MsgBox::IconError);
  return nullptr;
}
