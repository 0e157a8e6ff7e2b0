// FTN addresses, *.MSG files and type 2+ packets: what crashmail writes reads back, what this
// program writes has the layout tossers expect, and damaged bytes give a reason, not a crash.
#include "tools/list/share_ftn.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/list/share_body.h"

namespace {

using namespace std::string_literals;

TEST(FtnAddress, ParsesAndWritesTheNodeForms) {
  struct Case {
    std::string_view text;
    std::optional<FtnAddress> address;
    std::string_view written;
  };
  const Case cases[] = {
      {"2:9/1", FtnAddress{2, 9, 1, 0}, "2:9/1"},
      {"2:9/1.0", FtnAddress{2, 9, 1, 0}, "2:9/1"},
      {"1:153/757.2@fidonet", FtnAddress{1, 153, 757, 2}, "1:153/757.2"},
      {"21:1/0", FtnAddress{21, 1, 0, 0}, "21:1/0"},
      {"0:9/1", std::nullopt, ""},      // no zone 0
      {"2:9", std::nullopt, ""},        // no node
      {"2:9/1.", std::nullopt, ""},     // a point without digits
      {"2:9/1 ", std::nullopt, ""},     // anything after it
      {"2:40000/1", std::nullopt, ""},  // past 32767
      {"2:9/-1", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = ParseFtnAddress(c.text);
    EXPECT_EQ(address, c.address);
    if (address) {
      EXPECT_EQ(FtnAddressText(*address), c.written);
    }
  }
}

TEST(FtnDate, IsTheFixedWidthTextOfBothFormats) {
  EXPECT_EQ(FtnDateTime(2026, 12, 5, 8, 3, 9), "05 Dec 26  08:03:09");
  EXPECT_EQ(FtnDateTime(2000, 1, 31, 23, 59, 59), "31 Jan 00  23:59:59");
  EXPECT_EQ(FtnDateTime(2026, 1, 1, 0, 0, 0).size(), 19u);
}

// A message crashmail 1.7 tossed into a *.MSG area: it leaves stack bytes after the NUL of
// each name and writes no node numbers.
const std::string TossedHeader =
    "\x53\x79\x73\x6f\x70\x20\x41\x00\x70\x30\xf1\x86\xff\x7f\x00\x00\xd5\x74\x87\x84\x9d\x55\x00"
    "\x00"
    "\xe0\xa4\x0d\x91\x9d\x55\x00\x00\x00\x00\x00\x00\x41\x6c\x6c\x00\x3d\xa8\x4d\x81\x6a\x7f\x00"
    "\x00"
    "\x28\x00\x00\x00\x30\x00\x00\x00\x70\x30\xf1\x86\xff\x7f\x00\x00\xb0\x2f\xf1\x86\xff\x7f\x00"
    "\x00"
    "\x65\x6e\x74\x72\x79\x00\x39\xca\xe0\xa4\x0d\x91\x9d\x55\x00\x00\x62\x22\x87\x84\x9d\x55\x00"
    "\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x5f\xcf\x45\x81\x6a\x7f\x00\x00\x02\x00\x00\x00\x00\x00\x00"
    "\x00"
    "\x10\x81\x59\x81\x6a\x7f\x00\x00\x90\xfb\x0d\x91\x9d\x55\x00\x00\x07\x00\x00\x00\x00\x00\x00"
    "\x00"
    "\x32\x35\x20\x44\x65\x63\x20\x32\x36\x20\x20\x30\x38\x3a\x33\x36\x3a\x33\x31\x00\x00\x00\x00"
    "\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x08\x00\x00\x00"s;
const std::string TossedBody =
    "\x01MSGID: 2:9/1.0 2e2b0f00\rBoard: Test\rDeleted: no\r--- CrashWrite II/Linux 1.7\r"
    " * Origin: Board A (2:9/1.0)\r\x01PATH: 9/1\r";

TEST(MsgFile, ReadsWhatTheTosserWrote) {
  const MsgFileRead read = DecodeMsgFile(TossedHeader + TossedBody + '\0');
  ASSERT_TRUE(read.message) << read.error;
  EXPECT_EQ(read.message->fromName, "Sysop A");
  EXPECT_EQ(read.message->toName, "All");
  EXPECT_EQ(read.message->subject, "entry");
  EXPECT_EQ(read.message->dateTime, "25 Dec 26  08:36:31");
  EXPECT_EQ(read.message->attributes, MsgAttrSent);
  EXPECT_EQ(read.message->body, TossedBody);

  const EchoBody body = SplitEchoBody(read.message->body);
  EXPECT_EQ(KludgeValue(body, "MSGID"), "2:9/1.0 2e2b0f00");
  EXPECT_EQ(KludgeValue(body, "PATH"), "9/1");
  EXPECT_EQ(body.lines, (std::vector<std::string>{"Board: Test", "Deleted: no"}));
  EXPECT_EQ(body.tearLine, "CrashWrite II/Linux 1.7");
  EXPECT_EQ(body.originText, "Board A");
  EXPECT_EQ(body.originAddress, (FtnAddress{2, 9, 1, 0}));
}

TEST(MsgFile, WritesTheHeaderAtItsOffsetsAndReadsItBack) {
  FtnMessage m;
  m.fromName = std::string(40, 'f');  // longer than the field: 35 bytes and the NUL
  m.toName = "All";
  m.subject = "Board: The Anchor";
  m.dateTime = "25 Dec 26  08:40:00";
  m.from = {2, 9, 1, 3};
  m.to = {2, 9, 0, 0};
  m.attributes = MsgAttrLocal;
  m.body = "\x01MSGID: 2:9/1.3 00000001\rName: x\r";
  const std::string bytes = EncodeMsgFile(m);
  ASSERT_EQ(bytes.size(), MsgHeaderSize + m.body.size() + 1);
  EXPECT_EQ(bytes[35], '\0');
  EXPECT_EQ(bytes.substr(144, 20), m.dateTime + '\0');
  EXPECT_EQ(bytes[168], 1);  // origin node
  EXPECT_EQ(bytes[172], 9);  // origin net
  EXPECT_EQ(bytes[178], 2);  // origin zone
  EXPECT_EQ(bytes[182], 3);  // origin point
  EXPECT_EQ(bytes[187], 1);  // attribute 0100h: local, so that a scan exports it
  EXPECT_EQ(bytes.back(), '\0');
  const MsgFileRead read = DecodeMsgFile(bytes);
  ASSERT_TRUE(read.message);
  FtnMessage expected = m;
  expected.fromName.resize(35);
  EXPECT_EQ(*read.message, expected);
  // A body without its NUL ends with the file; a header cut short is no message.
  EXPECT_EQ(DecodeMsgFile(bytes.substr(0, bytes.size() - 1)).message->body, m.body);
  EXPECT_FALSE(DecodeMsgFile(bytes.substr(0, MsgHeaderSize - 1)).message);
}

FtnMessage Packed(std::string body) {
  FtnMessage m;
  m.fromName = "skarnvik-list";
  m.toName = "All";
  m.subject = "Board: x";
  m.dateTime = "25 Dec 26  08:40:00";
  m.from = {2, 9, 1, 0};
  m.to = {2, 9, 0, 0};
  m.body = std::move(body);
  return m;
}

TEST(Packet, WritesATypeTwoPlusPacketThatReadsBack) {
  PacketHeader h{{2, 9, 1, 4}, {2, 9, 1, 0}, 2026, 12, 25, 8, 40, 5, "secret"};
  const std::vector<FtnMessage> messages = {Packed("AREA:SKARNVIK.BOARDS\rone\r"),
                                            Packed("AREA:SKARNVIK.BOARDS\rtwo\r")};
  const std::string bytes = EncodePacket(h, messages);
  EXPECT_EQ(bytes[18], 2);                        // packet type
  EXPECT_EQ(bytes[6], 11);                        // December is month 11
  EXPECT_EQ(bytes.substr(26, 8), "secret\0\0"s);  // password
  EXPECT_EQ(bytes[44], 1);                        // capability word: 2+
  EXPECT_EQ(bytes[41], 1);                        // and its byte-swapped copy
  EXPECT_EQ(bytes[50], 4);                        // origin point
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\0\0"s);
  const PacketRead read = DecodePacket(bytes);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.header, h);
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[1].body, messages[1].body);
  EXPECT_EQ(read.messages[0].fromName, "skarnvik-list");
}

TEST(Packet, DamagedBytesAreAReasonNotACrash) {
  const std::string whole = EncodePacket({}, std::vector<FtnMessage>{Packed("text\r")});
  std::string wrongType = whole;
  wrongType[18] = 3;
  std::string unended = whole.substr(0, whole.size() - 2);  // no end mark
  std::string noNul = whole.substr(0, whole.size() - 3);    // the body's NUL gone too
  std::string longName = whole;
  longName.insert(PacketHeaderSize + 34, std::string(40, 'x'));  // a 40-byte "to" name
  for (const std::string* bytes : {&wrongType, &unended, &noNul, &longName}) {
    const PacketRead read = DecodePacket(*bytes);
    EXPECT_NE(read.error, "");
  }
  EXPECT_EQ(DecodePacket(unended).messages.size(), 1u);  // what came before stays
  EXPECT_NE(DecodePacket(whole.substr(0, 10)).error, "");
}

TEST(EchoBody, SplitsKludgesTextTearAndOrigin) {
  // LF line ends too; an origin-like line in the text stays text; SEEN-BY is noticed.
  const EchoBody body = SplitEchoBody(
      "AREA:SKARNVIK.BOARDS\r\n\x01MSGID: 2:9/3 1\r * Origin: not this (1:1/1)\rName: x\n"
      "---\r * Origin:   Some BBS (home) (2:9/3)  \rSEEN-BY: 9/1 2\r\x01PATH: 9/3\r");
  EXPECT_EQ(body.area, "SKARNVIK.BOARDS");
  EXPECT_EQ(body.lines, (std::vector<std::string>{" * Origin: not this (1:1/1)", "Name: x"}));
  EXPECT_EQ(body.tearLine, "");
  EXPECT_EQ(body.originText, "Some BBS (home)");
  EXPECT_EQ(body.originAddress, (FtnAddress{2, 9, 3, 0}));
  EXPECT_TRUE(body.hasSeenBy);
  const EchoBody bare = SplitEchoBody("Name: x\r");
  EXPECT_FALSE(bare.hasOrigin);
  EXPECT_EQ(bare.lines.size(), 1u);
}

TEST(EchoBody, JoinsWhatItSplits) {
  EchoBody body;
  body.area = "SKARNVIK.BOARDS";
  body.kludges = {{"MSGID", "2:9/1 0000002a"}, {"PID", "skarnvik-list 2.0"}};
  body.lines = {"Name: x", ""};
  body.tearLine = "skarnvik-list 2.0";
  body.originText = "The BBS";
  body.originAddress = FtnAddress{2, 9, 1, 0};
  body.hasOrigin = true;
  const std::string text = JoinEchoBody(body);
  EXPECT_EQ(text.find("SEEN-BY"), std::string::npos);
  EXPECT_EQ(text.find("PATH"), std::string::npos);
  EXPECT_EQ(SplitEchoBody(text).kludges, body.kludges);
  EchoBody again = SplitEchoBody(text);
  EXPECT_EQ(again.lines, body.lines);
  EXPECT_EQ(again.originText, body.originText);
  EXPECT_EQ(again.tearLine, body.tearLine);
}

}  // namespace
