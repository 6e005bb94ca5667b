/* The input plug-in module interface: what a plug-in "in_*.so" exports and what the host hands it.
 * A plug-in exports "winampGetInModule2", which returns its input module record; the host fills
 * the record's host members and its output module before Play. The plug-in decodes on a thread
 * of its own and hands PCM to the output module's Write. Plain C, so that plug-ins can be built
 * with any compiler. */
#ifndef TRACKWRIGHT_INPUT_PLUGIN_H
#define TRACKWRIGHT_INPUT_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

#define TW_INPUT_MODULE_VERSION 0x100
#define TW_INPUT_MODULE_ENTRY "winampGetInModule2"

typedef struct OutputModule {
  int version;
  const char* description;
  long id;
  void* mainWindow;
  void* instance;
  void (*Config)(void* parent);
  void (*About)(void* parent);
  void (*Init)(void);
  void (*Quit)(void);
  /* Answers the latency in milliseconds, or a negative value when it cannot open. */
  int (*Open)(int sampleRate, int channels, int bitsPerSample, int bufferLengthMs, int prebufferMs);
  void (*Close)(void);
  /* Blocks while there is no room; 0 when written, 1 when the host stopped the stream. */
  int (*Write)(char* data, int length);
  /* Bytes that can be written without blocking. */
  int (*CanWrite)(void);
  int (*IsPlaying)(void);
  int (*Pause)(int pause);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  void (*Flush)(int timeMs);
  int (*GetOutputTime)(void);
  int (*GetWrittenTime)(void);
} OutputModule;

typedef struct InputModule {
  int version;
  const char* description;
  /* Set by the host. */
  void* mainWindow;
  void* instance;
  /* "mp3;mp2\0MPEG audio files\0": pairs of extension list and description. */
  const char* fileExtensions;
  int isSeekable;
  /* Decodes into the host's output module (the only kind the host can use). */
  int usesOutputPlugin;
  void (*Config)(void* parent);
  void (*About)(void* parent);
  void (*Init)(void);
  void (*Quit)(void);
  void (*GetFileInfo)(const char* file, char* title, int* lengthMs);
  int (*InfoBox)(const char* file, void* parent);
  /* Non-zero when the plug-in takes the file whatever its extension. */
  int (*IsOurFile)(const char* file);
  /* 0 when playing has started. */
  int (*Play)(const char* file);
  void (*Pause)(void);
  void (*UnPause)(void);
  int (*IsPaused)(void);
  /* Ends playing and the decoding thread. */
  void (*Stop)(void);
  int (*GetLength)(void);     /* milliseconds */
  int (*GetOutputTime)(void); /* milliseconds played */
  void (*SetOutputTime)(int timeMs);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);

  /* Host callbacks, filled by the host before Play. */
  void (*SAVSAInit)(int maxLatencyMs, int sampleRate);
  void (*SAVSADeInit)(void);
  void (*SAAddPCMData)(void* pcm, int channels, int bitsPerSample, int timestamp);
  int (*SAGetMode)(void);
  void (*SAAdd)(void* data, int timestamp, int mode);
  void (*VSAAddPCMData)(void* pcm, int channels, int bitsPerSample, int timestamp);
  int (*VSAGetMode)(int* spectrumChannels, int* waveformChannels);
  void (*VSAAdd)(void* data, int timestamp);
  void (*VSASetInfo)(int channels, int sampleRate);
  int (*DspIsActive)(void);
  /* Answers the number of samples after processing. */
  int (*DspDoSamples)(short* samples, int sampleCount, int bitsPerSample, int channels,
                      int sampleRate);
  void (*EQSet)(int on, char data[10], int preamp);
  /* bitrate: kbit/s, or bit/s when 1000 or more. */
  void (*SetInfo)(int bitrate, int sampleRateKHz, int stereo, int synched);
  OutputModule* outMod;
  /* Called once after the last Write: failed is non-zero when decoding broke off. */
  void (*EndOfStream)(int failed);
} InputModule;

typedef InputModule* (*GetInputModuleFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
