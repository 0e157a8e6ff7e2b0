// The Linux file layer against what a careless sysop or a hostile caller puts in a file's
// place (a FIFO, a device, a socket, a directory), and a log append that cannot finish.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/linux/host/dos_files.h"
#include "tests/support/fake_machine.h"

namespace {

// An open that blocks would hang the test program: the alarm ends it as a failure instead.
class NoHang {
 public:
  NoHang() { alarm(10); }
  ~NoHang() { alarm(0); }
};

// Every kind of file that is not a regular one, each under its own name.
class NotRegular : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo("FIFO.DAT", 0666), 0);
    std::filesystem::create_symlink("/dev/zero", "ZERO.DAT");
    std::filesystem::create_directory("DIR.DAT");
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "SOCKET.DAT");
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override { ::close(socket_); }

  TemporaryDirectory directory_;
  LinuxFiles files_;
  int socket_ = -1;
};

TEST_F(NotRegular, NoOpenOrCreateWaitsAndNoneSucceeds) {
  NoHang guard;
  for (const char* name : {"FIFO.DAT", "ZERO.DAT", "DIR.DAT", "SOCKET.DAT"}) {
    SCOPED_TRACE(name);
    for (OpenMode mode : {OpenMode::Read, OpenMode::Write, OpenMode::ReadWrite, OpenMode::Append}) {
      FileHandle handle = -1;
      EXPECT_EQ(files_.Open(name, mode, handle), DosErrors::AccessDenied);
      EXPECT_EQ(handle, -1);
    }
    FileHandle handle = -1;
    EXPECT_EQ(files_.Create(name, handle), DosErrors::AccessDenied);
  }
  // A FIFO with a reader waiting would take a writer's bytes: it is refused all the same.
  const int reader = ::open("FIFO.DAT", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FileHandle handle = -1;
  EXPECT_EQ(files_.Open("FIFO.DAT", OpenMode::Append, handle), DosErrors::AccessDenied);
  ::close(reader);
}

TEST_F(NotRegular, ARegularFileStillOpensAndReadsWithoutTheNonBlockingFlag) {
  directory_.Write("REAL.DAT", "abc");
  FileHandle handle = -1;
  ASSERT_EQ(files_.Open("real.dat", OpenMode::Read, handle), DosErrors::None);
  EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  std::uint8_t bytes[8];
  std::size_t got = 0;
  EXPECT_EQ(files_.Read(handle, bytes, got), DosErrors::None);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(files_.Close(handle), DosErrors::None);
}

// The log's append on a disk that fills half way through the line: the file size limit
// makes the kernel take part of the write and refuse the rest, as a full disk does. Run in
// a child so that the limit stays there.
TEST(LogAppend, ALineThatCannotBeWrittenWholeIsTakenBack) {
  TemporaryDirectory directory;
  directory.Write("SKARNV.LOG", "first line\r\n");  // 12 bytes
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
    const rlimit limit{20, 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    LinuxFiles files;
    FileHandle handle = -1;
    if (files.Open("SKARNV.LOG", OpenMode::Append, handle) != DosErrors::None) _exit(2);
    const std::string line = "a line too long for the room left\r\n";
    const DosError error =
        files.Write(handle, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    _exit(error == DosErrors::None ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
  EXPECT_EQ(directory.Read("SKARNV.LOG"), "first line\r\n");
}

}  // namespace
