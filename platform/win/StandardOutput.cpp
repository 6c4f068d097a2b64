#include "platform/StandardOutput.h"

#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "platform/win/WideText.h"

namespace velmo {

namespace {

// Length of the longest prefix of `text` that does not end inside a UTF-8 sequence.
std::size_t CompleteUtf8Prefix(const std::string& text) {
  std::size_t end = text.size();
  // Look back over at most three continuation bytes for the lead byte of the last sequence.
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = c < 0x80             ? 1
                               : (c & 0xE0) == 0xC0 ? 2
                               : (c & 0xF0) == 0xE0 ? 3
                               : (c & 0xF8) == 0xF0 ? 4
                                                    : 1;
    if (length > back) end = text.size() - back;
    break;
  }
  return end;
}

// One standard stream. A console gets the text through WriteConsoleW, which shows every
// character whatever the console's code page and font settings; anything else (a file, a pipe)
// gets the UTF-8 bytes with each line ended by CR LF, as Windows text files end their lines.
class StandardStreamBuf : public std::streambuf {
 public:
  explicit StandardStreamBuf(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
    setp(buffer_, buffer_ + sizeof buffer_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    const bool ok = Emit(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    return ok ? 0 : -1;
  }

 private:
  bool Emit(const char* data, std::size_t size) {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return true;  // no stream at all: drop quietly
    if (console_) {
      pending_.append(data, size);
      // A character cut in two by the buffer waits for its other half.
      const std::size_t complete = CompleteUtf8Prefix(pending_);
      const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, complete));
      pending_.erase(0, complete);
      std::size_t done = 0;
      while (done < wide.size()) {
        DWORD written = 0;
        if (!WriteConsoleW(handle_, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                           nullptr) ||
            written == 0)
          return false;
        done += written;
      }
      return true;
    }
    std::string bytes;
    bytes.reserve(size + size / 16);
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n' && !afterCr_) bytes.push_back('\r');
      bytes.push_back(data[i]);
      afterCr_ = data[i] == '\r';
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     nullptr) ||
          written == 0)
        return false;
      done += written;
    }
    return true;
  }

  HANDLE handle_;
  bool console_ = false;
  bool afterCr_ = false;
  std::string pending_;
  char buffer_[4096];
};

}  // namespace

void SetUpStandardOutput() {
  // Never destroyed: the streams are flushed at exit after every ordinary static object is gone.
  static StandardStreamBuf* out = new StandardStreamBuf(STD_OUTPUT_HANDLE);
  static StandardStreamBuf* err = new StandardStreamBuf(STD_ERROR_HANDLE);
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
}

void KeepStandardDescriptorsOpen() {}

}  // namespace velmo
