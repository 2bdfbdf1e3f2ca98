/*
 * Lends a writer or reader to a script callback under a number instead of a pointer. Opening
 * replaces whatever was open and draws a new handle, so an older handle stops matching; Close
 * drops the pointers, which are borrowed and must outlive the open stream.
 */
#include "script/ScriptSaveStream.h"

namespace {

struct OpenStream {
  uint32_t handle = 0;
  uint32_t nextHandle = 1;
  Z_ByteWriter* writer = nullptr;
  Z_ByteReader* reader = nullptr;
};

OpenStream& Stream() {
  static OpenStream stream;
  return stream;
}

uint32_t NextHandle() {
  OpenStream& s = Stream();
  // After 0xFFFFFFFF the counter wraps to 0, the mark of a closed stream, so it starts again at 1.
  if (s.nextHandle == 0) s.nextHandle = 1;
  return s.nextHandle++;
}

}  // namespace

uint32_t ScriptSaveStream::OpenForWrite(Z_ByteWriter& writer) {
  OpenStream& s = Stream();
  s.handle = NextHandle();
  s.writer = &writer;
  s.reader = nullptr;
  return s.handle;
}

uint32_t ScriptSaveStream::OpenForRead(Z_ByteReader& reader) {
  OpenStream& s = Stream();
  s.handle = NextHandle();
  s.writer = nullptr;
  s.reader = &reader;
  return s.handle;
}

void ScriptSaveStream::Close() {
  OpenStream& s = Stream();
  s.handle = 0;
  s.writer = nullptr;
  s.reader = nullptr;
}

Z_ByteWriter* ScriptSaveStream::Writer(uint32_t handle) {
  const OpenStream& s = Stream();
  return handle != 0 && handle == s.handle ? s.writer : nullptr;
}

Z_ByteReader* ScriptSaveStream::Reader(uint32_t handle) {
  const OpenStream& s = Stream();
  return handle != 0 && handle == s.handle ? s.reader : nullptr;
}
