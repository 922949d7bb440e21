// The Win32 half of the OS layer under faked calls, with the whole tool on
// top: failing, short and empty reads and writes, a seek that fails, handles
// that are missing or of no use, and one handle bound to several streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "whole_tool.hpp"
#include "textio/os/win32/calls.hpp"

namespace zorezoru {
namespace {

const std::string kDebug = "Debug Mode On\r\n";
const std::string kCannotRead = "ZOREZORU: cannot read standard input\r\n";
const std::string kCannotWrite = "ZOREZORU: cannot write standard output\r\n";

// An in-memory handle. Each ReadFile or WriteFile call first takes the next
// entry of its script: a Win32 error to fail with, or NO_ERROR to go ahead.
struct FakeHandle {
  DWORD type = FILE_TYPE_DISK;
  std::string input;
  std::size_t position = 0;
  DWORD read_limit = 0xFFFFFFFF;  // at most this many bytes a read
  std::deque<DWORD> read_script, write_script;
  DWORD write_limit = 0xFFFFFFFF;  // short writes of at most this many bytes
  bool writes_nothing = false;     // WriteFile succeeds with nothing written
  bool seek_fails = false;
  std::uint64_t origin = 0;  // the file position of input[0]
  std::vector<std::string> writes;  // the bytes of each WriteFile call
  int reads = 0, seeks = 0, moves = 0, closes = 0;  // moves: seeks that moved
  // At each ReadFile: how far the input had been handed out, and how many
  // bytes standard output had been given by then.
  std::vector<std::pair<std::size_t, std::size_t>> output_at_read;

  std::string output() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
};

FakeHandle fakes[3];
// What GetStdHandle gives for input, output and error: by default one fake
// each; a test may bind one fake twice, or give NULL or INVALID_HANDLE_VALUE.
HANDLE bound[3];
DWORD last_error = NO_ERROR;

HANDLE handle_of(int i) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x100 + i)); }

FakeHandle& fake(HANDLE h) { return fakes[reinterpret_cast<std::uintptr_t>(h) - 0x100]; }

bool scripted_failure(std::deque<DWORD>& script) {
  if (script.empty()) return false;
  const DWORD error = script.front();
  script.pop_front();
  if (error == NO_ERROR) return false;
  last_error = error;
  return true;
}

HANDLE WINAPI fake_GetStdHandle(DWORD which) {
  return which == STD_INPUT_HANDLE ? bound[0] : which == STD_OUTPUT_HANDLE ? bound[1] : bound[2];
}

DWORD WINAPI fake_GetFileType(HANDLE h) { return fake(h).type; }

BOOL WINAPI fake_ReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED) {
  FakeHandle& f = fake(h);
  ++f.reads;
  f.output_at_read.emplace_back(f.position, fakes[1].output().size());
  *got = 0;
  if (scripted_failure(f.read_script)) return FALSE;
  const std::size_t n = std::min<std::size_t>({size, f.read_limit, f.input.size() - f.position});
  f.input.copy(static_cast<char*>(buffer), n, f.position);
  f.position += n;
  *got = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WINAPI fake_WriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED) {
  FakeHandle& f = fake(h);
  *put = 0;
  if (scripted_failure(f.write_script)) return FALSE;
  if (f.writes_nothing) return TRUE;
  *put = std::min(size, f.write_limit);
  f.writes.emplace_back(static_cast<const char*>(data), *put);
  return TRUE;
}

// As on Windows: without a high half the distance is a signed 32-bit one,
// and a new position beyond 32 bits fails; with it, the distance is 64 bits
// and the new position's high half comes back through it. A success leaves
// the last error alone, even when the low half is INVALID_SET_FILE_POINTER.
DWORD WINAPI fake_SetFilePointer(HANDLE h, LONG distance, PLONG high, DWORD method) {
  FakeHandle& f = fake(h);
  ++f.seeks;
  const std::int64_t move =
      high ? static_cast<std::int64_t>((std::uint64_t(std::uint32_t(*high)) << 32) | DWORD(distance))
           : distance;
  const std::uint64_t target = f.origin + f.position + move;
  if (f.seek_fails || move != -1 || method != FILE_CURRENT || f.position == 0) {
    last_error = ERROR_NEGATIVE_SEEK;
    return INVALID_SET_FILE_POINTER;
  }
  if (!high && target > 0xFFFFFFFF) {
    last_error = ERROR_INVALID_PARAMETER;
    return INVALID_SET_FILE_POINTER;
  }
  --f.position;
  ++f.moves;
  if (high) *high = static_cast<LONG>(target >> 32);
  return static_cast<DWORD>(target);
}

BOOL WINAPI fake_CloseHandle(HANDLE h) {
  ++fake(h).closes;
  return TRUE;
}

DWORD WINAPI fake_GetLastError() { return last_error; }

void WINAPI fake_SetLastError(DWORD error) { last_error = error; }

class WindowsLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = textio::os::win32::calls;
    textio::os::win32::calls = {fake_GetStdHandle, fake_GetFileType,    fake_ReadFile,
                        fake_WriteFile,    fake_SetFilePointer, fake_CloseHandle,
                        fake_GetLastError, fake_SetLastError};
    reset();
  }
  void TearDown() override { textio::os::win32::calls = saved_; }

  static void reset() {
    for (int i = 0; i < 3; ++i) {
      fakes[i] = FakeHandle{};
      bound[i] = handle_of(i);
    }
    last_error = NO_ERROR;
  }

  static int run(std::initializer_list<const char*> arguments) {
    return testing::run_whole_tool(arguments);
  }

 private:
  textio::os::win32::Calls saved_{};
};

TEST_F(WindowsLayer, EndsOfInput) {
  // A broken pipe and an empty read both end the input, as its end does.
  struct Case {
    DWORD type;
    std::deque<DWORD> read_script;
  };
  const Case cases[] = {
      {FILE_TYPE_PIPE, {NO_ERROR, ERROR_BROKEN_PIPE}},
      {FILE_TYPE_DISK, {}},
      {FILE_TYPE_CHAR, {}},
  };
  for (const Case& c : cases) {
    reset();
    fakes[0].type = c.type;
    fakes[0].input = "ABCD\r\nEF";
    fakes[0].read_script = c.read_script;
    EXPECT_EQ(run({"GO"}), 0);
    EXPECT_EQ(fakes[1].output(), "CD\r\n\r\n");
    EXPECT_EQ(fakes[2].output(), "");
    EXPECT_EQ(fakes[0].reads, 2);  // the second gave nothing, or broke
    EXPECT_EQ(fakes[0].closes + fakes[1].closes, 2);
  }
}

TEST_F(WindowsLayer, ReadFailureWritesWhatWasReadThenReports) {
  // Fails on the first read, or on the third, after two whole blocks.
  const std::string input = std::string(4096, 'x') + "AB\r\n" + std::string(4094, 'y') + "ZZ";
  for (int failing : {0, 2}) {
    reset();
    fakes[0].type = FILE_TYPE_PIPE;
    fakes[0].input = input;
    fakes[0].read_script.assign(failing, NO_ERROR);
    fakes[0].read_script.push_back(ERROR_ACCESS_DENIED);
    EXPECT_EQ(run({"GO"}), 2);
    // The second block ends inside a line, which still gets its line end.
    const std::string out = failing == 0 ? "" : std::string(4094, 'x') + "AB\r\n" +
                                                   std::string(4090, 'y') + "\r\n";
    EXPECT_EQ(fakes[1].output(), out);
    EXPECT_EQ(fakes[2].output(), kCannotRead);
    EXPECT_EQ(fakes[0].closes + fakes[1].closes + fakes[2].closes, 2);
  }
}

TEST_F(WindowsLayer, FinalCrOfABlockIsSettledByTheNextByte) {
  // A disk file is sought back one byte, to just after the CR, wherever in
  // the file that lies: past 2^31, past 2^32, or where the position's low
  // half reads as the failure value. Where the seek fails, and on a pipe or
  // a console, the byte is kept aside. The output is the same every way.
  struct Case {
    DWORD type;
    bool seek_fails;
    std::uint64_t back_to;  // the position sought back to
    int seeks, moves;
  };
  const Case cases[] = {
      {FILE_TYPE_DISK, false, 4096, 1, 1},
      {FILE_TYPE_DISK, true, 4096, 1, 0},
      {FILE_TYPE_DISK, false, 0x80000000, 1, 1},
      {FILE_TYPE_DISK, false, 0x100000000, 1, 1},
      {FILE_TYPE_DISK, false, 0x1FFFFFFFF, 1, 1},
      {FILE_TYPE_PIPE, false, 4096, 0, 0},
      {FILE_TYPE_CHAR, false, 4096, 0, 0},
  };
  for (const Case& c : cases) {
    reset();
    fakes[0].type = c.type;
    fakes[0].origin = c.back_to - 4096;
    fakes[0].input = std::string(4095, 'x') + "\rAB\r\n" + std::string(4094, 'z') + "\r\nCD\n";
    fakes[0].seek_fails = c.seek_fails;
    EXPECT_EQ(run({"GO"}), 0);
    EXPECT_EQ(fakes[1].output(), std::string(4093, 'x') + "\rAB\r\n" + std::string(4092, 'z') +
                                     "\r\n\r\n")
        << c.back_to;
    EXPECT_EQ(fakes[0].seeks, c.seeks) << c.back_to;
    EXPECT_EQ(fakes[0].moves, c.moves) << c.back_to;
  }
}

TEST_F(WindowsLayer, ShortWritesAreCompleted) {
  fakes[0].input = std::string(3000, 'a') + "\n" + std::string(3000, 'b') + "\n";
  fakes[1].type = FILE_TYPE_PIPE;
  fakes[1].write_limit = 1000;
  EXPECT_EQ(run({"GO"}), 0);
  EXPECT_EQ(fakes[1].output(), std::string(2998, 'a') + "\r\n" + std::string(2998, 'b') + "\r\n");
  // A piece of 4,096 bytes in five calls, then the rest in two.
  EXPECT_EQ(fakes[1].writes.size(), 7u);
}

TEST_F(WindowsLayer, WriteFailures) {
  // The reader of a pipe leaving gives status 2 and no message; any other
  // failure, a write of nothing among them, gives the message.
  struct Case {
    DWORD error;  // NO_ERROR: WriteFile succeeds with nothing written
    std::string err;
  };
  const Case cases[] = {
      {ERROR_BROKEN_PIPE, ""},        {ERROR_NO_DATA, ""},
      {ERROR_PIPE_NOT_CONNECTED, ""}, {ERROR_DISK_FULL, kCannotWrite},
      {ERROR_ACCESS_DENIED, kCannotWrite}, {NO_ERROR, kCannotWrite},
  };
  for (const Case& c : cases) {
    reset();
    fakes[0].input = "ABCD\n";
    fakes[1].type = FILE_TYPE_PIPE;
    if (c.error == NO_ERROR) {
      fakes[1].writes_nothing = true;
    } else {
      fakes[1].write_script = {c.error};
    }
    EXPECT_EQ(run({"GO"}), 2) << c.error;
    EXPECT_EQ(fakes[1].output(), "");
    EXPECT_EQ(fakes[2].output(), c.err) << c.error;
    EXPECT_EQ(fakes[0].closes + fakes[1].closes, 2);
  }
}

TEST_F(WindowsLayer, ErrorStreamFailuresChangeNothing) {
  for (DWORD error : {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_BROKEN_PIPE}) {
    reset();
    fakes[0].input = "ABCD\n";
    fakes[2].write_script = {error};
    EXPECT_EQ(run({"/D"}), 0);
    EXPECT_EQ(fakes[1].output(), "CD\r\n");
    EXPECT_EQ(fakes[2].output(), "");
  }
}

TEST_F(WindowsLayer, HandlesOfNoUseAreMissing) {
  // NULL, INVALID_HANDLE_VALUE, or a handle of an unknown or remote type:
  // it reads as empty and swallows writes, and nothing is closed.
  const HANDLE none[] = {nullptr, INVALID_HANDLE_VALUE};
  for (HANDLE h : none) {
    reset();
    bound[0] = bound[1] = h;
    EXPECT_EQ(run({"/D"}), 0);
    EXPECT_EQ(fakes[2].output(), kDebug);
    EXPECT_EQ(fakes[0].reads, 0);
    EXPECT_EQ(fakes[0].closes + fakes[1].closes + fakes[2].closes, 0);
  }
  for (DWORD type : {static_cast<DWORD>(FILE_TYPE_UNKNOWN), static_cast<DWORD>(FILE_TYPE_REMOTE)}) {
    reset();
    fakes[0].type = fakes[1].type = type;
    fakes[0].input = "ABCD\n";
    EXPECT_EQ(run({"/D"}), 0);
    EXPECT_EQ(fakes[2].output(), kDebug);
    EXPECT_EQ(fakes[0].reads, 0);
    EXPECT_TRUE(fakes[1].writes.empty());
    EXPECT_EQ(fakes[0].closes + fakes[1].closes, 0);
  }
}

TEST_F(WindowsLayer, ConsoleGetsEachWriteCallAtOnce) {
  // One console for output and errors: the debug message first, then one
  // WriteFile per line; the shared handle is not closed.
  fakes[0].input = "ABCD\r\nEFGH\n";
  fakes[1].type = FILE_TYPE_CHAR;
  bound[2] = bound[1];
  EXPECT_EQ(run({"/D"}), 0);
  EXPECT_EQ(fakes[1].writes, (std::vector<std::string>{kDebug, "CD\r\n", "GH\r\n"}));
  EXPECT_EQ(fakes[1].closes, 0);
  EXPECT_EQ(fakes[0].closes, 1);
}

TEST_F(WindowsLayer, ConsoleLineIsOneWriteCallAcrossBlocks) {
  // The lent 4,096 bytes go to the console each time they are full, and the
  // rest of the line with its CR LF when the line ends.
  struct Case {
    std::size_t text;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {10000, {4096, 4096, 1810}},
      {4094, {4096}},
      {4095, {4096, 1}},
  };
  for (const Case& c : cases) {
    reset();
    const std::string text(c.text, 'q');
    fakes[0].type = FILE_TYPE_PIPE;
    fakes[0].input = "AB" + text + "\r\nABCD\r\n";
    fakes[0].read_limit = 1500;
    fakes[1].type = FILE_TYPE_CHAR;
    bound[2] = bound[1];
    EXPECT_EQ(run({"/D"}), 0);
    EXPECT_EQ(fakes[1].output(), kDebug + text + "\r\nCD\r\n");
    std::vector<std::size_t> sizes;
    for (const std::string& w : fakes[1].writes) sizes.push_back(w.size());
    std::vector<std::size_t> expected = {kDebug.size()};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    expected.push_back(4);
    EXPECT_EQ(sizes, expected) << c.text;
  }
}

TEST_F(WindowsLayer, FullPieceLeavesBeforeTheNextRead) {
  // Input whose lines give exactly 4,096 bytes of output, then more: the
  // piece is passed on before the input is read again, not held back until
  // the next line comes.
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "AB" + std::string(98, 'x') + "\n";  // 100 out each
  lines += "AB" + std::string(94, 'y') + "\n";                               // 96 out
  for (DWORD type : {static_cast<DWORD>(FILE_TYPE_PIPE), static_cast<DWORD>(FILE_TYPE_DISK)}) {
    reset();
    fakes[0].type = FILE_TYPE_PIPE;
    fakes[0].input = lines + "ABCD\n";
    fakes[0].read_limit = 197;  // 4,137 bytes of lines in 21 reads, ending with them
    fakes[1].type = type;
    EXPECT_EQ(run({"GO"}), 0);
    const auto next_read = std::find_if(
        fakes[0].output_at_read.begin(), fakes[0].output_at_read.end(),
        [&](const std::pair<std::size_t, std::size_t>& at) { return at.first == lines.size(); });
    ASSERT_NE(next_read, fakes[0].output_at_read.end());
    EXPECT_EQ(next_read->second, 4096u);
    EXPECT_EQ(fakes[1].output().size(), 4096u + 4u);
  }
}

TEST_F(WindowsLayer, FilesAndPipesGetFourKilobytePieces) {
  for (DWORD type : {static_cast<DWORD>(FILE_TYPE_DISK), static_cast<DWORD>(FILE_TYPE_PIPE)}) {
    reset();
    for (int i = 0; i < 1000; ++i) fakes[0].input += "ABline of text\r\n";  // 14 bytes out
    fakes[1].type = type;
    bound[2] = bound[1];  // one handle for output and errors
    EXPECT_EQ(run({"/D"}), 0);
    ASSERT_EQ(fakes[1].writes.size(), 5u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fakes[1].writes[i].size(), 4096u);
    EXPECT_EQ(fakes[1].writes[3].size(), 14000u - 3 * 4096u);  // at close
    EXPECT_EQ(fakes[1].writes[4], kDebug);                      // at exit
    EXPECT_EQ(fakes[1].closes, 0);
  }
}

TEST_F(WindowsLayer, InputHandleSharedWithAnOutputIsNotClosed) {
  // One console handle for all three streams.
  fakes[0].type = FILE_TYPE_CHAR;
  fakes[0].input = "ABCD\n";
  bound[1] = bound[2] = bound[0];
  EXPECT_EQ(run({"/D"}), 0);
  EXPECT_EQ(fakes[0].writes, (std::vector<std::string>{kDebug, "CD\r\n"}));
  EXPECT_EQ(fakes[0].closes, 0);
}

}  // namespace
}  // namespace zorezoru
