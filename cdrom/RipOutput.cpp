#include "cdrom/RipOutput.h"

#include <cstring>

namespace {

int16_t GetSample(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
void PutSample(uint8_t* p, int v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}
// Integer division truncates toward zero, which is the rounding the format wants.
int Average(int a, int b) { return (a + b) / 2; }

size_t UnitSize(CPcmConverter::Kind kind) {
  switch (kind) {
    case CPcmConverter::KindMonoHalf:
    case CPcmConverter::KindStereoHalf:
    case CPcmConverter::KindStereoHalfSwap:
      return 8;
    default:
      return 4;
  }
}

}  // namespace

bool WriteWavHeaderToCFile(std::ostream& file, uint32_t dataSize, bool mono, uint32_t sampleRate) {
  WavHeader header;
  FillWavHeader(header, dataSize, mono, sampleRate);
  const auto bytes = header.ToBytes();
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  file.flush();
  return static_cast<bool>(file);
}

// ---- converter ----

namespace {

// Converts whole units; each unit's output is no longer than the unit and lands at or before it,
// so in == out works.
size_t ConvertUnits(CPcmConverter::Kind kind, const uint8_t* in, size_t units, uint8_t* out) {
  const size_t unit = UnitSize(kind);
  size_t n = 0;
  for (size_t u = 0; u < units; ++u) {
    const uint8_t* p = in + u * unit;
    switch (kind) {
      case CPcmConverter::KindCopy:
        std::memmove(out + n, p, 4);
        n += 4;
        break;
      case CPcmConverter::KindSwap: {
        const uint8_t l0 = p[0], l1 = p[1], r0 = p[2], r1 = p[3];
        out[n] = r0;
        out[n + 1] = r1;
        out[n + 2] = l0;
        out[n + 3] = l1;
        n += 4;
        break;
      }
      case CPcmConverter::KindMono:
      case CPcmConverter::KindMonoHalf:
        PutSample(out + n, Average(GetSample(p), GetSample(p + 2)));
        n += 2;
        break;
      case CPcmConverter::KindStereoHalf:
      case CPcmConverter::KindStereoHalfSwap: {
        const int left = Average(GetSample(p), GetSample(p + 4));
        const int right = Average(GetSample(p + 2), GetSample(p + 6));
        const bool swap = kind == CPcmConverter::KindStereoHalfSwap;
        PutSample(out + n, swap ? right : left);
        PutSample(out + n + 2, swap ? left : right);
        n += 4;
        break;
      }
      case CPcmConverter::KindNone:
        break;
    }
  }
  return n;
}

}  // namespace

CPcmConverter::Kind CPcmConverter::FileKind(bool mono, int sampleRate, bool swap) {
  if (mono) return sampleRate == 22050 ? KindMonoHalf : KindMono;
  if (sampleRate == 22050) return swap ? KindStereoHalfSwap : KindStereoHalf;
  return swap ? KindSwap : KindCopy;
}

CPcmConverter::Kind CPcmConverter::MemoryKind(bool mono, int sampleRate, bool swap) {
  if (mono && sampleRate == 22050) return KindMonoHalf;
  if (mono && (sampleRate == 44100 || sampleRate == 48000)) return KindMono;
  if (!mono && sampleRate == 22050) return swap ? KindStereoHalfSwap : KindStereoHalf;
  return swap ? KindSwap : KindCopy;
}

size_t CPcmConverter::CompleteCarry(Kind kind, const uint8_t*& in, size_t& length, uint8_t* out) {
  if (m_carryBytes == 0) return 0;
  if (m_carryKind != kind) {
    // Left by a conversion of another kind: it does not belong to this output.
    Reset();
    return 0;
  }
  const size_t unit = UnitSize(kind);
  const size_t need = unit - m_carryBytes;
  const size_t take = length < need ? length : need;
  std::memcpy(m_carry + m_carryBytes, in, take);
  m_carryBytes += take;
  in += take;
  length -= take;
  if (m_carryBytes < unit) return 0;  // still not a whole unit
  Reset();
  return ConvertUnits(kind, m_carry, 1, out);
}

size_t CPcmConverter::ConvertRest(Kind kind, const uint8_t* in, size_t length, uint8_t* out) {
  if (kind == KindCopy) {
    // Written as it is; nothing waits for the next block.
    std::memmove(out, in, length);
    return length;
  }
  const size_t unit = UnitSize(kind);
  const size_t units = length / unit;
  size_t produced = ConvertUnits(kind, in, units, out);
  const uint8_t* rest = in + units * unit;
  const size_t left = length - units * unit;
  if (left > 0) {
    if (kind == KindMonoHalf) {
      // No carry here: a trailing single frame still gives its sample, a shorter rest is dropped.
      if (left >= 4) {
        PutSample(out + produced, Average(GetSample(rest), GetSample(rest + 2)));
        produced += 2;
      }
    } else {
      std::memcpy(m_carry, rest, left);
      m_carryBytes = left;
      m_carryKind = kind;
    }
  }
  return produced;
}

long ConvertPcmBlockToFile(CPcmConverter& converter, void* source, size_t length, FILE* stream,
                           bool mono, int sampleRate, bool swap) {
  const CPcmConverter::Kind kind = CPcmConverter::FileKind(mono, sampleRate, swap);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint8_t unitOut[8];
  const size_t first = converter.CompleteCarry(kind, in, length, unitOut);
  if (first > 0 && std::fwrite(unitOut, 1, first, stream) != first) return -1;
  // The rest is converted in place, which overwrites the caller's block.
  auto* inPlace = const_cast<uint8_t*>(in);
  const size_t n = converter.ConvertRest(kind, in, length, inPlace);
  if (n > 0 && std::fwrite(inPlace, 1, n, stream) != n) return -1;
  return static_cast<long>(first + n);
}

size_t ConvertPcmBlock(CPcmConverter& converter, void* source, size_t length, void* destination,
                       bool mono, int sampleRate, bool swap) {
  const CPcmConverter::Kind kind = CPcmConverter::MemoryKind(mono, sampleRate, swap);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  const size_t first = converter.CompleteCarry(kind, in, length, out);
  return first + converter.ConvertRest(kind, in, length, out + first);
}
