// The fault-injecting file layer over both layers tests put under it (the Linux one in a
// temporary directory, the one in memory): the nth call, rules, short writes, a full disk.
#include "tests/support/faulty_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/host/dos_files.h"
#include "tests/support/fake_machine.h"
#include "tests/support/memory_files.h"

namespace {

using Op = FaultyFiles::Operation;

// A view without a copy and without the literal's closing zero; the text must outlive its use, as
// the literals here do.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Each test runs over both layers: true puts MemoryFiles underneath, false LinuxFiles. Calls
// through files_ are counted and can be made to fail; calls through under_ go past all that, so
// tests use them to prepare files and to look at the results.
class FaultyFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  FaultyFilesTest() {
    if (GetParam())
      under_ = std::make_unique<MemoryFiles>();
    else
      under_ = std::make_unique<LinuxFiles>();
    files_ = std::make_unique<FaultyFiles>(*under_);
  }

  // The whole content of a file, read through the layer underneath.
  std::string Content(std::string_view name) {
    FileHandle h = -1;
    // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
    if (under_->Open(name, OpenMode::Read, h) != DosErrors::None) return "<missing>";
    std::string all;
    std::uint8_t buffer[64];
    std::size_t got = 0;
    // Reads 64 bytes at a time; a read that succeeds with 0 bytes is the end of the file.
    while (under_->Read(h, buffer, got) == DosErrors::None && got > 0)
      all.append(reinterpret_cast<const char*>(buffer), got);
    (void)under_->Close(h);
    return all;
  }

  // Made underneath, so it neither counts as a Create nor meets a fault. The handle is open and
  // the caller has to close it.
  FileHandle Created(std::string_view name) {
    FileHandle h = -1;
    EXPECT_EQ(under_->Create(name, h), DosErrors::None);
    return h;
  }

  // The call's result; the handle it left open is closed underneath.
  DosError ThenClose(DosError result, FileHandle h) {
    if (result == DosErrors::None) (void)under_->Close(h);
    return result;
  }

  // One call of the operation on files made ready for it, through the decorator.
  DosError Once(Op op, int round) {
    // The round is part of the name, so the three rounds of one operation never meet each other's
    // files.
    const std::string name = "F" + std::to_string(round) + ".DAT";
    FileHandle h = -1;
    std::uint8_t buffer[4];
    std::size_t got = 0;
    // Everything an operation needs is prepared through under_, so each case makes exactly one
    // call through files_ and the count rises by one.
    switch (op) {
      case Op::Create:
        return ThenClose(files_->Create(name, h), h);
      case Op::Open:
        (void)under_->Close(Created(name));
        return ThenClose(files_->Open(name, OpenMode::Read, h), h);
      case Op::Read:
        (void)under_->Close(Created(name));
        // Opened underneath, so the decorator is given a handle it has not seen opened; the Write,
        // Close, Sync and Lock cases do the same.
        EXPECT_EQ(under_->Open(name, OpenMode::Read, h), DosErrors::None);
        return ThenClose(files_->Read(h, buffer, got), h);
      case Op::Write:
        h = Created(name);
        return ThenClose(files_->Write(h, Bytes("abc")), h);
      case Op::Close:
        return files_->Close(Created(name));
      case Op::Erase:
        (void)under_->Close(Created(name));
        return files_->Erase(name);
      case Op::Rename:
        (void)under_->Close(Created(name));
        return files_->Rename(name, name + ".NEW");
      case Op::Sync:
        h = Created(name);
        return ThenClose(files_->Sync(h), h);
      case Op::Lock:
        h = Created(name);
        return ThenClose(files_->LockExclusive(h), h);
      // Not an operation. It falls through to GeneralFailure, a result no test here expects.
      case Op::Count:
        break;
    }
    return DosErrors::GeneralFailure;
  }

  // The order of these three matters: members are destroyed from the last to the first, so the
  // decorator goes before the layer it refers to, and the directory goes last.
  TemporaryDirectory directory_;
  std::unique_ptr<Files> under_;
  std::unique_ptr<FaultyFiles> files_;
};

TEST_P(FaultyFilesTest, TheNthCallOfEachOperationFailsAndNoOther) {
  const Op ops[] = {Op::Create, Op::Open,   Op::Read, Op::Write, Op::Close,
                    Op::Erase,  Op::Rename, Op::Sync, Op::Lock};
  for (Op op : ops) {
    SCOPED_TRACE(static_cast<int>(op));
    // Drops the fault set for the previous operation, so each one starts without any.
    files_->Heal();
    const int before = files_->Calls(op);
    // The number counts from the first call ever, not from now, hence the offset: with 0 calls so
    // far, call 2 fails while 1 and 3 pass. The failed call is counted too, which makes the total
    // 3.
    files_->FailNth(op, before + 2, DosErrors::DriveNotReady);
    EXPECT_EQ(Once(op, 1), DosErrors::None);
    EXPECT_EQ(Once(op, 2), DosErrors::DriveNotReady);
    EXPECT_EQ(Once(op, 3), DosErrors::None);
    EXPECT_EQ(files_->Calls(op), before + 3);
  }
}

TEST_P(FaultyFilesTest, WhatAFailedCallLeavesBehind) {
  FileHandle h = -1;
  files_->FailNth(Op::Create, 1, DosErrors::AccessDenied);
  EXPECT_EQ(files_->Create("NEW.DAT", h), DosErrors::AccessDenied);
  // The failure comes instead of the call, not after it: the layer underneath never made the file.
  EXPECT_FALSE(under_->Exists("NEW.DAT"));

  files_->FailNth(Op::Rename, 1, DosErrors::AccessDenied);
  (void)under_->Close(Created("OLD.DAT"));
  EXPECT_EQ(files_->Rename("OLD.DAT", "NEW.DAT"), DosErrors::AccessDenied);
  EXPECT_TRUE(under_->Exists("OLD.DAT"));
  EXPECT_FALSE(under_->Exists("NEW.DAT"));

  files_->FailNth(Op::Write, 1, DosErrors::DiskWrite);
  ASSERT_EQ(files_->Open("OLD.DAT", OpenMode::Write, h), DosErrors::None);
  EXPECT_EQ(files_->Write(h, Bytes("lost")), DosErrors::DiskWrite);
  files_->FailNth(Op::Close, 1, DosErrors::DiskWrite);
  EXPECT_EQ(files_->Close(h), DosErrors::DiskWrite);
  // The decorator reports the error but has passed the close on, so the handle is no longer valid
  // underneath.
  EXPECT_NE(under_->Close(h), DosErrors::None) << "a failed close must still close";
  // Empty, not "<missing>": the file is there, and none of the failed write reached it.
  EXPECT_EQ(Content("OLD.DAT"), "");
}

TEST_P(FaultyFilesTest, ARuleSeesTheNameBehindAHandleAndTheOpenMode) {
  // Write is given only a handle, so the decorator has to remember the name it was created under
  // for the rule to see it.
  files_->FailEvery(Op::Write, DosErrors::DiskFull,
                    [](const FileCall& call) { return call.name == "SKARNV.LOG"; });
  files_->FailEvery(Op::Open, DosErrors::AccessDenied,
                    [](const FileCall& call) { return call.mode == OpenMode::Read; });
  FileHandle log = -1, data = -1, h = -1;
  ASSERT_EQ(files_->Create("SKARNV.LOG", log), DosErrors::None);
  ASSERT_EQ(files_->Create("DATA.DAT", data), DosErrors::None);
  EXPECT_EQ(files_->Write(log, Bytes("x")), DosErrors::DiskFull);
  EXPECT_EQ(files_->Write(data, Bytes("x")), DosErrors::None);
  // Unlike FailNth, the rule goes on failing every call that fits it.
  EXPECT_EQ(files_->Write(log, Bytes("y")), DosErrors::DiskFull);
  EXPECT_EQ(files_->Close(log), DosErrors::None);
  EXPECT_EQ(files_->Close(data), DosErrors::None);
  EXPECT_EQ(files_->Open("DATA.DAT", OpenMode::Read, h), DosErrors::AccessDenied);
  ASSERT_EQ(files_->Open("DATA.DAT", OpenMode::Append, h), DosErrors::None);
  EXPECT_EQ(files_->Close(h), DosErrors::None);
  // Two refused writes and one that passed; all three count.
  EXPECT_EQ(files_->Calls(Op::Write), 3);
}

TEST_P(FaultyFilesTest, ANameThatIsNotARegularFileCannotBeCreatedOrOpened) {
  (void)under_->Close(Created("NODE1.FIF"));
  // Given in small letters and met below in other spellings, since DOS names are compared without
  // regard to case.
  files_->NotRegularFile("node1.fif");
  FileHandle h = -1;
  EXPECT_EQ(files_->Open("NODE1.FIF", OpenMode::Read, h), DosErrors::AccessDenied);
  EXPECT_EQ(files_->Open("Node1.Fif", OpenMode::Append, h), DosErrors::AccessDenied);
  EXPECT_EQ(files_->Create("NODE1.FIF", h), DosErrors::AccessDenied);
  EXPECT_TRUE(files_->Exists("NODE1.FIF")) << "it is there, only not a file";
  // Append creates a file that is not there, and names that were not marked stay unaffected.
  ASSERT_EQ(files_->Open("NODE2.DAT", OpenMode::Append, h), DosErrors::None);
  EXPECT_EQ(files_->Close(h), DosErrors::None);
}

TEST_P(FaultyFilesTest, AShortWriteKeepsItsFirstBytes) {
  FileHandle h = -1;
  ASSERT_EQ(files_->Create("A.DAT", h), DosErrors::None);
  // The second write keeps 3 bytes, "sec" of "second", and reports a full disk; the third is whole
  // again, which gives "first " + "sec" + "!".
  files_->ShortWriteNth(2, 3);
  EXPECT_EQ(files_->Write(h, Bytes("first ")), DosErrors::None);
  EXPECT_EQ(files_->Write(h, Bytes("second")), DosErrors::DiskFull);
  EXPECT_EQ(files_->Write(h, Bytes("!")), DosErrors::None);
  EXPECT_EQ(files_->Close(h), DosErrors::None);
  EXPECT_EQ(Content("A.DAT"), "first sec!");
}

TEST_P(FaultyFilesTest, AFullDiskTakesWhatFitsThenNothing) {
  FileHandle a = -1, b = -1;
  // The 8 bytes are shared by all files: A takes 5, B gets the 3 that are left and an error, and
  // after that not even one byte fits.
  files_->DiskFullAfter(8);
  ASSERT_EQ(files_->Create("A.DAT", a), DosErrors::None);
  ASSERT_EQ(files_->Create("B.DAT", b), DosErrors::None);
  EXPECT_EQ(files_->Write(a, Bytes("12345")), DosErrors::None);
  EXPECT_EQ(files_->Write(b, Bytes("67890")), DosErrors::DiskFull);
  EXPECT_EQ(files_->Write(a, Bytes("x")), DosErrors::DiskFull);
  EXPECT_EQ(files_->Close(a), DosErrors::None);
  EXPECT_EQ(files_->Close(b), DosErrors::None);
  EXPECT_EQ(Content("A.DAT"), "12345");
  EXPECT_EQ(Content("B.DAT"), "678");
  // Lifts the limit, but what the short write left stays: B still holds "678", and appending "90"
  // completes it.
  files_->Heal();
  ASSERT_EQ(files_->Open("B.DAT", OpenMode::Append, b), DosErrors::None);
  EXPECT_EQ(files_->Write(b, Bytes("90")), DosErrors::None);
  EXPECT_EQ(files_->Close(b), DosErrors::None);
  EXPECT_EQ(Content("B.DAT"), "67890");
}

// The names take the place of the numbers 0 and 1 in the test output, so a failure tells which
// layer was underneath.
INSTANTIATE_TEST_SUITE_P(Layers, FaultyFilesTest, ::testing::Values(false, true),
                         [](const auto& layer) { return layer.param ? "InMemory" : "Linux"; });

}  // namespace
