// The POSIX half of the OS layer, under system calls that are interrupted,
// would block, write short or fail, and the whole tool on top of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>

#include "whole_tool.hpp"
#include "textio/os/posix/calls.hpp"

namespace zorezoru {
namespace {

// An in-memory descriptor. Each read or write call first takes the next
// entry of its script: an errno to fail with, or 0 to go ahead.
struct FakeFd {
  mode_t mode = S_IFREG;
  int fstat_error = 0;  // fstat fails with this errno, if not 0
  std::string input;
  off_t origin = 0;  // the file position of input[0]
  std::size_t position = 0;
  std::deque<int> read_script, write_script;
  std::size_t write_limit = static_cast<std::size_t>(-1);  // short writes below this
  std::string output;
  int polls = 0, seeks = 0, closes = 0;
};

FakeFd fds[3];

bool scripted_failure(std::deque<int>& script) {
  if (script.empty()) return false;
  const int error = script.front();
  script.pop_front();
  if (error == 0) return false;
  errno = error;
  return true;
}

ssize_t fake_read(int fd, void* buffer, size_t size) {
  FakeFd& f = fds[fd];
  if (scripted_failure(f.read_script)) return -1;
  const std::size_t n = std::min(size, f.input.size() - f.position);
  f.input.copy(static_cast<char*>(buffer), n, f.position);
  f.position += n;
  return static_cast<ssize_t>(n);
}

ssize_t fake_write(int fd, const void* data, size_t size) {
  FakeFd& f = fds[fd];
  if (scripted_failure(f.write_script)) return -1;
  const std::size_t n = std::min(size, f.write_limit);
  f.output.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

int fake_poll(struct pollfd* ready, nfds_t, int) {
  ++fds[ready->fd].polls;
  ready->revents = ready->events;
  return 1;
}

off_t fake_lseek(int fd, off_t offset, int whence) {
  FakeFd& f = fds[fd];
  if (!S_ISREG(f.mode) || whence != SEEK_CUR || offset != -1 || f.position == 0) {
    errno = ESPIPE;
    return -1;
  }
  ++f.seeks;
  return f.origin + static_cast<off_t>(--f.position);
}

int fake_fstat(int fd, struct stat* status) {
  if (fds[fd].fstat_error != 0) {
    errno = fds[fd].fstat_error;
    return -1;
  }
  *status = {};
  status->st_mode = fds[fd].mode;
  return 0;
}

int fake_close(int fd) {
  ++fds[fd].closes;
  return 0;
}

class PosixLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = textio::os::posix::calls;
    textio::os::posix::calls = {fake_read, fake_write, fake_poll, fake_lseek, fake_fstat, fake_close};
    for (FakeFd& f : fds) f = FakeFd{};
  }
  void TearDown() override { textio::os::posix::calls = saved_; }

  static int run(std::initializer_list<const char*> arguments) {
    return testing::run_whole_tool(arguments);
  }

 private:
  textio::os::posix::Calls saved_{};
};

TEST_F(PosixLayer, KindComesFromTheFileModeOrTheFstatError) {
  // A closed descriptor is missing, and so is one whose kind cannot be told;
  // one too large for the structure is a file on a disk.
  struct Case {
    mode_t mode;
    int fstat_error;
    textio::os::Kind kind;
  };
  const Case cases[] = {
      {S_IFCHR, 0, textio::os::Kind::character}, {S_IFIFO, 0, textio::os::Kind::pipe},
      {S_IFSOCK, 0, textio::os::Kind::pipe},     {S_IFREG, 0, textio::os::Kind::disk},
      {S_IFDIR, 0, textio::os::Kind::disk},      {S_IFBLK, 0, textio::os::Kind::disk},
      {S_IFREG, EBADF, textio::os::Kind::missing}, {S_IFREG, EOVERFLOW, textio::os::Kind::disk},
      {S_IFREG, EIO, textio::os::Kind::missing}, {S_IFREG, ENOMEM, textio::os::Kind::missing},
  };
  for (const Case& c : cases) {
    fds[0].mode = c.mode;
    fds[0].fstat_error = c.fstat_error;
    EXPECT_EQ(textio::os::standard_handle(textio::os::Standard::input).kind, c.kind) << c.mode << " " << c.fstat_error;
  }
}

TEST_F(PosixLayer, FilesTooLargeForTheStructureAreReadAndWritten) {
  // Input and output both past what a 32-bit size holds: nothing lost.
  fds[0].fstat_error = EOVERFLOW;
  fds[1].fstat_error = EOVERFLOW;
  fds[0].input = std::string(4095, 'x') + "\rAB\nABCD\n";
  EXPECT_EQ(run({"GO"}), 0);
  EXPECT_EQ(fds[0].seeks, 1);
  EXPECT_EQ(fds[1].output, std::string(4093, 'x') + "\rAB\r\nCD\r\n");
  EXPECT_EQ(fds[0].closes, 1);
  EXPECT_EQ(fds[1].closes, 1);
}

TEST_F(PosixLayer, InterruptedBlockedAndShortCallsLoseNothing) {
  fds[0].mode = S_IFIFO;
  fds[0].input = "ABCD\r\nEFGH\r\n";
  fds[0].read_script = {EINTR, EAGAIN, EWOULDBLOCK, 0, EINTR};
  fds[1].mode = S_IFIFO;
  fds[1].write_script = {EINTR, EAGAIN, 0, EINTR, 0};
  fds[1].write_limit = 3;  // every write takes several calls
  fds[2].mode = S_IFCHR;
  fds[2].write_limit = 1;
  EXPECT_EQ(run({"/D"}), 0);
  EXPECT_EQ(fds[1].output, "CD\r\nGH\r\n");
  EXPECT_EQ(fds[2].output, "Debug Mode On\r\n");
  EXPECT_EQ(fds[0].polls, 2);  // each "would block" waited for the descriptor
  EXPECT_EQ(fds[1].polls, 1);
  EXPECT_EQ(fds[0].closes, 1);
  EXPECT_EQ(fds[1].closes, 1);
  EXPECT_EQ(fds[2].closes, 0);
}

TEST_F(PosixLayer, FailuresGiveStatusTwoAndOneMessage) {
  struct Case {
    std::deque<int> read_script, write_script;
    std::string out, err;
  };
  const std::string input = "ABCD\nEFGH\n";
  const Case cases[] = {
      {{EIO}, {}, "", "ZOREZORU: cannot read standard input\r\n"},
      {{0, EIO}, {}, "CD\r\nGH\r\n", "ZOREZORU: cannot read standard input\r\n"},
      {{}, {ENOSPC}, "", "ZOREZORU: cannot write standard output\r\n"},
      {{}, {EIO}, "", "ZOREZORU: cannot write standard output\r\n"},
      {{}, {EPIPE}, "", ""},  // the reader left: nothing to say
  };
  for (const Case& c : cases) {
    for (FakeFd& f : fds) f = FakeFd{};
    fds[0].input = input;
    fds[0].read_script = c.read_script;
    fds[1].write_script = c.write_script;
    EXPECT_EQ(run({"GO"}), 2);
    EXPECT_EQ(fds[1].output, c.out);
    EXPECT_EQ(fds[2].output, c.err);
    EXPECT_EQ(fds[0].closes, 1);
    EXPECT_EQ(fds[1].closes, 1);
  }
}

TEST_F(PosixLayer, FinalCrOfAFileBlockIsLookedPastAndSoughtBack) {
  // Wherever the block lies: the seek lands past 2^31 and past 2^32 too.
  for (const off_t back_to : {off_t{4096}, off_t{1} << 31, off_t{1} << 32}) {
    for (FakeFd& f : fds) f = FakeFd{};
    fds[0].origin = back_to - 4096;
    fds[0].input = std::string(4095, 'x') + "\rAB\n";
    EXPECT_EQ(run({"GO"}), 0);
    EXPECT_EQ(fds[0].seeks, 1);
    EXPECT_EQ(fds[1].output, std::string(4093, 'x') + "\rAB\r\n") << back_to;
  }
}

TEST_F(PosixLayer, ClosedDescriptorsAreMissingHandles) {
  fds[0].fstat_error = EBADF;
  fds[1].fstat_error = EBADF;
  fds[0].input = "ABCD\n";
  EXPECT_EQ(run({"/D"}), 0);
  EXPECT_EQ(fds[1].output, "");
  EXPECT_EQ(fds[2].output, "Debug Mode On\r\n");
  EXPECT_EQ(fds[0].closes + fds[1].closes, 0);
}

}  // namespace
}  // namespace zorezoru
