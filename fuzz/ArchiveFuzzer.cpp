// The foundation's archives: a sequence of typed reads chosen by the input's first
// bytes over the rest; what reads is written again and reads back the same, and
// archived objects are written the same after a second reading.
#include "FuzzSupport.h"

#include <plinth/MVArchive.h>
#include <tally/MVVariableServer.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Turns an input into a list of typed reads, performs them on the remaining bytes, writes the
// values that were read to a second archive and reads that one back with the same types. Values
// travel between the steps as items, which can be compared without knowing their type. Input that
// cannot be read simply ends the reading; only a difference after a successful read is a finding.
// The enumerators' order decides which input byte selects which type, so changing it gives stored
// inputs another meaning.
enum Op { kI8, kU8, kI16, kU16, kI32, kU32, kI64, kU64, kDouble, kString, kObject, kOpCount };

// One value that was read. Numbers of every type are kept as their bit pattern in bits, and for an
// object bits is 1, or 0 if a null was read.
struct Item {
  int op;
  uint64_t bits = 0;
  std::string text;  // a string, or an object's archived bytes
};

// Archives one object without a version header, so that WriteItems can place the bytes in the
// middle of another archive.
std::string Archived(MVBaseObject* object) {
  MVMemory memory;
  MVMemoryOutputStream stream(&memory);
  MVArchiveOut ar(&stream);
  ar.WriteObject(object);
  return std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetSize());
}

// Reads the items the ops name; stops at the first failed read.
std::vector<Item> ReadItems(MVArchiveIn& ar, const std::vector<int>& ops) {
  std::vector<Item> items;
  for (int op : ops) {
    Item item{op, 0, {}};
    switch (op) {
      // The cast through the unsigned type of the same width avoids sign extension: -1 is kept as
      // 255, and WriteItems narrows it back to -1.
      case kI8: { int8_t v = 0; ar.ReadInt8(v); item.bits = static_cast<uint8_t>(v); break; }
      case kU8: { uint8_t v = 0; ar.ReadUInt8(v); item.bits = v; break; }
      case kI16: { int16_t v = 0; ar.ReadInt16(v); item.bits = static_cast<uint16_t>(v); break; }
      case kU16: { uint16_t v = 0; ar.ReadUInt16(v); item.bits = v; break; }
      case kI32: { int32_t v = 0; ar.ReadInt32(v); item.bits = static_cast<uint32_t>(v); break; }
      case kU32: { uint32_t v = 0; ar.ReadUInt32(v); item.bits = v; break; }
      case kI64: { int64_t v = 0; ar.ReadInt64(v); item.bits = static_cast<uint64_t>(v); break; }
      case kU64: { uint64_t v = 0; ar.ReadUInt64(v); item.bits = v; break; }
      // Copying the bits lets SameItems compare doubles exactly. Compared as doubles, a NaN would
      // differ from itself and 0 would equal -0.
      case kDouble: { double v = 0; ar.ReadDouble(v); std::memcpy(&item.bits, &v, sizeof v); break; }
      case kString: { MVString s; ar.ReadString(s); item.text = s.str(); break; }
      case kObject: {
        std::unique_ptr<MVBaseObject> object(ar.ReadObject(nullptr));
        if (ar.IsOpen()) item.text = Archived(object.get());  // null writes its marker
        item.bits = object != nullptr;
        break;
      }
    }
    // The item whose read failed is dropped, so the list holds complete values only and may be
    // shorter than ops.
    if (!ar.IsOpen()) break;
    items.push_back(item);
  }
  return items;
}

void WriteItems(MVArchiveOut& ar, const std::vector<Item>& items) {
  for (const Item& item : items) {
    switch (item.op) {
      case kI8: ar.WriteInt8(static_cast<int8_t>(item.bits)); break;
      case kU8: ar.WriteUInt8(static_cast<uint8_t>(item.bits)); break;
      case kI16: ar.WriteInt16(static_cast<int16_t>(item.bits)); break;
      case kU16: ar.WriteUInt16(static_cast<uint16_t>(item.bits)); break;
      case kI32: ar.WriteInt32(static_cast<int32_t>(item.bits)); break;
      case kU32: ar.WriteUInt32(static_cast<uint32_t>(item.bits)); break;
      case kI64: ar.WriteInt64(static_cast<int64_t>(item.bits)); break;
      case kU64: ar.WriteUInt64(item.bits); break;
      case kDouble: { double v; std::memcpy(&v, &item.bits, sizeof v); ar.WriteDouble(v); break; }
      case kString: ar.WriteString(MVString(item.text)); break;
      // The object's archived bytes go in as they are, without a length or marker of their own.
      // Reading them back with ReadObject and archiving the result must give the same bytes again.
      case kObject: ar.WriteBytes(item.text.data(), static_cast<unsigned long>(item.text.size())); break;
    }
  }
}

bool SameItems(const std::vector<Item>& a, const std::vector<Item>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].op != b[i].op || a[i].bits != b[i].bits || a[i].text != b[i].text) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  delete new MVVariableServer(0);  // the variables' classes are known to ReadObject
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool withHeader = data[0] & 0x80;
  // The low five bits give the number of reads, at most 31, limited to the bytes that follow. With
  // size 10 and a first byte of 0x83, a header is expected, bytes 1 to 3 choose the reads and the
  // last 6 bytes are the archive.
  const size_t count = std::min<size_t>(data[0] & 0x1F, size - 1);
  std::vector<int> ops;
  // The remainder maps every byte to a valid type: 25 % 11 is 3, which is kU16.
  for (size_t i = 0; i < count; ++i) ops.push_back(data[1 + i] % kOpCount);
  MVMemory input;
  input.Fill(data + 1 + count, static_cast<unsigned long>(size - 1 - count));
  const MVVersionInfo version("V4.0", "LX Format V4.0", 1.0);
  std::vector<Item> items;
  {
    MVMemoryInputStream stream(&input);
    MVArchiveIn ar(&stream, withHeader ? &version : nullptr);
    // With a header expected, input that does not begin with an acceptable one ends here.
    if (!ar.IsOpen()) return 0;
    items = ReadItems(ar, ops);
  }
  MVMemory written;
  {
    MVMemoryOutputStream stream(&written);
    MVArchiveOut ar(&stream, withHeader ? &version : nullptr);
    WriteItems(ar, items);
    fuzz::Check(ar.IsOpen(), "what was read cannot be written");
  }
  MVMemoryInputStream stream(&written);
  MVArchiveIn ar(&stream, withHeader ? &version : nullptr);
  fuzz::Check(ar.IsOpen(), "a written header does not read back");
  std::vector<int> readOps;
  // Taken from the items and not from ops, because reads that failed the first time have nothing
  // in the written archive.
  for (const Item& item : items) readOps.push_back(item.op);
  fuzz::Check(SameItems(ReadItems(ar, readOps), items), "the written archive reads back other values");
  return 0;
}
