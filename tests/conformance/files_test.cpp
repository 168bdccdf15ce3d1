// Files: appending, truncating and writing, the write to a temporary file that
// then replaces the real one, reading piece by piece, and file stamps.
#include <string>

#include "platform/diagnostics.h"
#include "platform/file_stamp.h"
#include "platform/files.h"
#include "platform/input_file.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"

namespace {

using conformance::TempFolder;

std::string ReadText(const std::wstring& path) {
  std::string out;
  platform::ReadWholeFile(path, out);
  return out;
}

bool WriteText(const std::wstring& path, const std::string& text) {
  return platform::WriteWholeFile(path, text.data(), text.size());
}

// A folder whose name no narrow code page holds, as a player's may be.
std::wstring WideOnlyFolder(const TempFolder& folder) {
  std::wstring sub = folder / L"Vice City \u00fc \u65e5\u672c \u0416";
  return conformance::MakeFolder(sub) ? sub + conformance::kSeparator : std::wstring();
}

TEST(FilesConformance, AppendCreatesThenAppends) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring paths[] = {folder / L"plain.log", wide + L"wide.log"};
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(platform::FileExists(path));
    ASSERT_TRUE(platform::AppendFile(path, "one\r\n", 5));
    ASSERT_TRUE(platform::AppendFile(path, "", 0));
    ASSERT_TRUE(platform::AppendFile(path, "two\n\0x", 6));
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_EQ(ReadText(path), std::string("one\r\ntwo\n\0x", 11));
  }
  // The narrow calls take the system's narrow code page.
  const std::string narrow = conformance::NarrowPath(folder / L"narrow.log");
  ASSERT_FALSE(narrow.empty());
  ASSERT_TRUE(platform::AppendFile(narrow, "a", 1));
  ASSERT_TRUE(platform::AppendFile(narrow, "b", 1));
  std::string text;
  EXPECT_TRUE(platform::ReadWholeFile(narrow, text));
  EXPECT_EQ(text, "ab");
  EXPECT_FALSE(platform::AppendFile(folder / L"no such folder" + conformance::kSeparator + L"x.log", "a", 1));
  EXPECT_FALSE(platform::AppendFile(wide.substr(0, wide.size() - 1), "a", 1));  // a folder
}

TEST(FilesConformance, WholeFileWritesTruncate) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring path = wide + L"status.json";
  ASSERT_TRUE(WriteText(path, "a much longer first version\r\n"));
  ASSERT_TRUE(WriteText(path, "short"));
  EXPECT_EQ(ReadText(path), "short");
  ASSERT_TRUE(WriteText(path, ""));
  EXPECT_EQ(ReadText(path), "");
  EXPECT_TRUE(platform::FileExists(path));

  const std::string narrow = conformance::NarrowPath(folder / L"narrow.txt");
  ASSERT_TRUE(platform::WriteWholeFile(narrow, "123456", 6));
  ASSERT_TRUE(platform::WriteWholeFile(narrow, "ab", 2));
  std::string text;
  EXPECT_TRUE(platform::ReadWholeFile(narrow, text));
  EXPECT_EQ(text, "ab");

  EXPECT_FALSE(WriteText(folder / L"no such folder" + conformance::kSeparator + L"x.txt", "a"));
  EXPECT_FALSE(WriteText(wide.substr(0, wide.size() - 1), "a"));  // a folder
}

TEST(FilesConformance, ReadsRefuseWhatIsNoFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring missing = folder / L"missing.txt";
  const std::wstring aFolder = wide.substr(0, wide.size() - 1);
  std::string out = "untouched";
  EXPECT_FALSE(platform::ReadWholeFile(missing, out));
  EXPECT_FALSE(platform::ReadWholeFile(aFolder, out));
  EXPECT_FALSE(platform::FileExists(missing));
  EXPECT_TRUE(platform::FileExists(aFolder));

  platform::InputFile input;
  EXPECT_FALSE(input.Open(missing));
  EXPECT_FALSE(input.Open(aFolder));
  char buffer[4];
  EXPECT_EQ(input.Read(buffer, sizeof(buffer)), 0u);
}

// A file there that cannot be opened now (its writer holds it without
// sharing, its permissions say no) still exists, as a folder does; only its
// reads fail, until it can be opened again.
TEST(FilesConformance, AFileThatCannotBeOpenedStillExists) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"held.txt";
  ASSERT_TRUE(WriteText(path, "1 8 10\r\n"));
  {
    conformance::UnreadableFile held(path);
    if (!held.Made()) GTEST_SKIP() << "the file could not be kept from this process's reads";
    std::string out;
    EXPECT_FALSE(platform::ReadWholeFile(path, out));
    platform::InputFile input;
    EXPECT_FALSE(input.Open(path));
    EXPECT_TRUE(platform::FileExists(path));
  }
  EXPECT_EQ(ReadText(path), "1 8 10\r\n");
}

TEST(FilesConformance, InputFileReadsInPieces) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring path = wide + L"beats.txt";
  ASSERT_TRUE(WriteText(path, "0123456789\r\nAB"));
  platform::InputFile input;
  ASSERT_TRUE(input.Open(path));
  char buffer[8];
  std::string got;
  for (size_t n; (n = input.Read(buffer, sizeof(buffer))) > 0;) got.append(buffer, n);
  EXPECT_EQ(got, "0123456789\r\nAB");  // no line-end translation
  EXPECT_FALSE(input.Failed());
  EXPECT_EQ(input.Read(buffer, sizeof(buffer)), 0u);
  // A file being read can still be written by another, as the log is.
  EXPECT_TRUE(platform::AppendFile(path, "C", 1));
  EXPECT_EQ(input.Read(buffer, sizeof(buffer)), 1u);
  input.Close();
  EXPECT_EQ(input.Read(buffer, sizeof(buffer)), 0u);
}

TEST(FilesConformance, KeptFileIsFollowedWhileItIsWritten) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring path = wide + L"QuorlatineClubPerformance.csv";
  ASSERT_TRUE(WriteText(path, "a row of an earlier run\n"));
  {
    platform::KeptFile kept;
    EXPECT_FALSE(kept.Good());
    EXPECT_FALSE(kept.Append("x", 1));
    ASSERT_TRUE(kept.Create(path));
    EXPECT_TRUE(kept.Good());
    EXPECT_EQ(ReadText(path), "");  // made empty at once
    ASSERT_TRUE(kept.Append("header\n", 7));
    // A reader sees every row as soon as it is written.
    EXPECT_EQ(ReadText(path), "header\n");
    ASSERT_TRUE(kept.Append("", 0));
    // Another writer's bytes stay, and the next row follows them.
    ASSERT_TRUE(platform::AppendFile(path, "other\n", 6));
    ASSERT_TRUE(kept.Append("1,2\r\n", 5));
    EXPECT_EQ(ReadText(path), "header\nother\n1,2\r\n");
    platform::InputFile reader;
    ASSERT_TRUE(reader.Open(path));
    char buffer[64];
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer)), 18u);
    // Opened again, it starts empty.
    ASSERT_TRUE(kept.Create(path));
    ASSERT_TRUE(kept.Append("again", 5));
    EXPECT_EQ(ReadText(path), "again");
    kept.Close();
    EXPECT_FALSE(kept.Good());
    EXPECT_FALSE(kept.Append("late", 4));
    EXPECT_EQ(ReadText(path), "again");
  }
  platform::KeptFile missing;
  EXPECT_FALSE(missing.Create(folder / L"no such folder" + conformance::kSeparator + L"x.csv"));
  EXPECT_FALSE(missing.Good());
  EXPECT_FALSE(missing.Append("a", 1));
  EXPECT_FALSE(missing.Create(wide.substr(0, wide.size() - 1)));  // a folder
  EXPECT_FALSE(missing.Good());
}

TEST(FilesConformance, WriteToTemporaryThenReplace) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring target = wide + L"QuorlatineStatus.json";
  const std::wstring temporary = wide + L"QuorlatineStatus.json.tmp";

  // Onto a missing file, then over an existing longer one.
  ASSERT_TRUE(WriteText(temporary, "{\"v\":1}"));
  ASSERT_TRUE(platform::ReplaceFileWith(temporary, target));
  EXPECT_EQ(ReadText(target), "{\"v\":1}");
  EXPECT_FALSE(platform::FileExists(temporary));
  ASSERT_TRUE(WriteText(target, "{\"v\":1, \"longer\": true}"));
  ASSERT_TRUE(WriteText(temporary, "{\"v\":2}"));
  ASSERT_TRUE(platform::ReplaceFileWith(temporary, target));
  EXPECT_EQ(ReadText(target), "{\"v\":2}");
  EXPECT_FALSE(platform::FileExists(temporary));

  // Nothing to move: the target stays as it was.
  EXPECT_FALSE(platform::ReplaceFileWith(temporary, target));
  EXPECT_EQ(ReadText(target), "{\"v\":2}");
}

TEST(FilesConformance, NoReplaceOfAFileKeptForWriting) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring target = folder / L"QuorlatineStatus.json";
  const std::wstring temporary = folder / L"QuorlatineStatus.json.tmp";
  ASSERT_TRUE(WriteText(target, "old"));
  ASSERT_TRUE(WriteText(temporary, "new"));
  {
    // The kept crash log cannot be replaced.
    platform::FileHandle file = platform::OpenSharedAppendFile(target.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    EXPECT_FALSE(platform::ReplaceFileWith(temporary, target));
    EXPECT_TRUE(platform::FileExists(temporary));
    conformance::CloseKeptFile(file);
  }
  {
    // Nor a kept file that is being written.
    platform::KeptFile kept;
    ASSERT_TRUE(kept.Create(target));
    ASSERT_TRUE(kept.Append("old", 3));
    EXPECT_FALSE(platform::ReplaceFileWith(temporary, target));
    EXPECT_EQ(ReadText(target), "old");
  }
  // Once every holder let go, it goes through.
  EXPECT_TRUE(platform::ReplaceFileWith(temporary, target));
  EXPECT_EQ(ReadText(target), "new");
}

// The files the plug-in only reads are another program's: while the plug-in
// holds one open, that program may rename it away or delete it, and so put a
// new file in its place. The reader goes on reading the file it opened.
// (Renaming straight over a file another handle holds open is refused by
// some systems whatever the sharing, Wine among them; a writer retries that.)
TEST(FilesConformance, AFileBeingReadCanBeRenamedAwayAndReplaced) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring control = wide + L"QuorlatineClubControl.txt";
  const std::wstring fresh = wide + L"QuorlatineClubControl.txt.new";
  const std::wstring old = wide + L"QuorlatineClubControl.txt.old";
  ASSERT_TRUE(WriteText(control, "1 8 1\n"));
  ASSERT_TRUE(WriteText(fresh, "1 8 1\n2 8 2\n"));
  {
    platform::InputFile reader;
    ASSERT_TRUE(reader.Open(control));
    EXPECT_TRUE(platform::ReplaceFileWith(control, old));
    EXPECT_FALSE(platform::FileExists(control));
    EXPECT_TRUE(platform::ReplaceFileWith(fresh, control));
    EXPECT_EQ(ReadText(control), "1 8 1\n2 8 2\n");
    char buffer[16];
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer)), 6u);
    EXPECT_EQ(std::string(buffer, 6), "1 8 1\n");
    EXPECT_FALSE(reader.Failed());
  }
  {
    // A whole-file read shares deletion the same way.
    std::string text;
    EXPECT_TRUE(platform::ReadWholeFile(control, text));
    EXPECT_EQ(text, "1 8 1\n2 8 2\n");
  }
}

TEST(FilesConformance, InputFileSizeAndSeek) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"QuorlatineClubControl.txt";
  ASSERT_TRUE(WriteText(path, "0123456789"));
  platform::InputFile input;
  uint64_t size = 99;
  EXPECT_FALSE(input.Size(size));
  EXPECT_FALSE(input.Seek(0));
  ASSERT_TRUE(input.Open(path));
  ASSERT_TRUE(input.Size(size));
  EXPECT_EQ(size, 10u);
  char buffer[4];
  ASSERT_TRUE(input.Seek(7));
  EXPECT_EQ(input.Read(buffer, sizeof(buffer)), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_TRUE(input.Seek(2));
  EXPECT_EQ(input.Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "23");
  // Past the end: nothing to read, and no failure.
  ASSERT_TRUE(input.Seek(25));
  EXPECT_EQ(input.Read(buffer, sizeof(buffer)), 0u);
  EXPECT_FALSE(input.Failed());
  // The size follows a writer that appends meanwhile.
  ASSERT_TRUE(platform::AppendFile(path, "ab", 2));
  ASSERT_TRUE(input.Size(size));
  EXPECT_EQ(size, 12u);
}

TEST(FilesConformance, SmallFilesAreReadWholeUpToTheirLimit) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"QuorlatineTaxiStep.txt";
  std::string out = "stale";
  EXPECT_EQ(platform::ReadSmallFile(path, 8, out), platform::SmallFileRead::kNotOpened);
  EXPECT_EQ(out, "");
  ASSERT_TRUE(WriteText(path, "12345678"));
  EXPECT_EQ(platform::ReadSmallFile(path, 8, out), platform::SmallFileRead::kRead);
  EXPECT_EQ(out, "12345678");
  ASSERT_TRUE(WriteText(path, "123456789"));
  EXPECT_EQ(platform::ReadSmallFile(path, 8, out), platform::SmallFileRead::kTooLarge);
  EXPECT_EQ(out, "");
  EXPECT_EQ(platform::ReadSmallFile(folder.Path().substr(0, folder.Path().size() - 1), 8, out),
            platform::SmallFileRead::kNotOpened);
}

TEST(FilesConformance, WholeFileReplaceLeavesNoTemporaryFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring target = wide + L"QuorlatineStatus.json";
  const std::wstring temporary = target + L".tmp";

  // Onto a missing file, over a longer one, and empty.
  const std::string texts[] = {"{\"v\":1, \"longer\": true}", "{\"v\":2}", ""};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const platform::FileWriteResult r = platform::ReplaceWholeFile(target, temporary, text.data(), text.size());
    EXPECT_TRUE(r.Ok()) << static_cast<int>(r.fault) << " " << r.systemCode;
    EXPECT_EQ(ReadText(target), text);
    EXPECT_FALSE(platform::FileExists(temporary));
  }
}

TEST(FilesConformance, WholeFileReplaceOfAHeldFileWritesInPlace) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring target = folder / L"QuorlatineStatus.json";
  const std::wstring temporary = target + L".tmp";
  ASSERT_TRUE(WriteText(target, "old and longer"));
  {
    // Held without delete sharing: no rename can take its place.
    platform::KeptFile holder;
    ASSERT_TRUE(holder.Create(target));
    ASSERT_TRUE(holder.Append("old and longer", 14));
    EXPECT_TRUE(platform::ReplaceWholeFile(target, temporary, "new", 3).Ok());
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_FALSE(platform::FileExists(temporary));
  }
  EXPECT_TRUE(platform::ReplaceWholeFile(target, temporary, "newer", 5).Ok());
  EXPECT_EQ(ReadText(target), "newer");
}

TEST(FilesConformance, WholeFileReplaceSaysWhyItFailed) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring missing = folder / L"no such folder" + conformance::kSeparator + L"QuorlatineStatus.json";
  platform::FileWriteResult r = platform::ReplaceWholeFile(missing, missing + L".tmp", "new", 3);
  EXPECT_EQ(static_cast<int>(r.fault), static_cast<int>(platform::FileFault::PathNotFound)) << r.systemCode;
  EXPECT_STREQ(platform::DescribeFileFault(r.fault), "folder not found");

  // A folder where the file should be: refused, and nothing is left beside it.
  const std::wstring occupied = folder / L"QuorlatineStatus.json";
  ASSERT_TRUE(conformance::MakeFolder(occupied));
  r = platform::ReplaceWholeFile(occupied, occupied + L".tmp", "new", 3);
  EXPECT_EQ(static_cast<int>(r.fault), static_cast<int>(platform::FileFault::AccessDenied)) << r.systemCode;
  EXPECT_STREQ(platform::DescribeFileFault(r.fault), "access denied");
  EXPECT_FALSE(platform::FileExists(occupied + L".tmp"));
}

// What the replace is for: a reader that lets the file be replaced under it
// finds the whole old text or the whole new one, never a part or nothing.
TEST(FilesConformance, AReaderFindsTheOldOrTheNewTextNeverAPart) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring target = folder / L"QuorlatineStatus.json";
  const std::wstring temporary = target + L".tmp";
  const std::string small = "{\"n\":1}";
  const std::string large = "{\"n\":2,\"pad\":\"" + std::string(200000, 'x') + "\"}";
  ASSERT_TRUE(platform::ReplaceWholeFile(target, temporary, small.data(), small.size()).Ok());
  conformance::PollingReader reader(target, small, large);
  ASSERT_TRUE(reader.Started());
  for (int i = 0; i < 200 || (reader.ReadsSoFar() < 50 && i < 20000); ++i) {
    const std::string& text = i % 2 ? small : large;
    ASSERT_TRUE(platform::ReplaceWholeFile(target, temporary, text.data(), text.size()).Ok()) << i;
  }
  const conformance::PollCount count = reader.Stop();
  EXPECT_GE(count.reads, 50u);
  EXPECT_EQ(count.strays, 0u) << count.firstStray.size() << " bytes: " << count.firstStray.substr(0, 40);
}

// The game thread's replace: one try, never a wait. A reader holding the
// file refuses it (InUse) and the file keeps its text; what no later try
// mends says what it is; nothing is left beside the file either way.
TEST(FilesConformance, OneTryReplaceKeepsAHeldFileAndSaysWhyItFailed) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring target = wide + L"QuorlatineTaxiStepAck.txt";
  using platform::FileFault;
  const auto tryReplace = [&](const std::wstring& path, const std::string& text) {
    const platform::FileWriteResult r = platform::TryReplaceWholeFile(path, path + L".tmp", text.data(), text.size());
    EXPECT_FALSE(platform::FileExists(path + L".tmp"));
    return r;
  };

  // Onto a missing file, over a longer one, and empty.
  for (const std::string text : {"QLTA3 1 and longer\n", "QLTA3 2\n", ""}) {
    SCOPED_TRACE(text);
    const platform::FileWriteResult r = tryReplace(target, text);
    EXPECT_TRUE(r.Ok()) << static_cast<int>(r.fault) << " " << r.systemCode;
    EXPECT_EQ(ReadText(target), text);
  }

  ASSERT_TRUE(WriteText(target, "QLTA3 3\n"));
  {
    // Held without delete sharing: no rename can take its place.
    platform::KeptFile holder;
    ASSERT_TRUE(holder.Create(target));
    ASSERT_TRUE(holder.Append("QLTA3 3\n", 8));
    const platform::FileWriteResult r = tryReplace(target, "QLTA3 4\n");
    EXPECT_EQ(static_cast<int>(r.fault), static_cast<int>(FileFault::InUse)) << r.systemCode;
    EXPECT_EQ(ReadText(target), "QLTA3 3\n");
  }
  EXPECT_TRUE(tryReplace(target, "QLTA3 4\n").Ok());
  EXPECT_EQ(ReadText(target), "QLTA3 4\n");

  const std::wstring occupied = folder / L"QuorlatineClubImpact.txt";
  ASSERT_TRUE(conformance::MakeFolder(occupied));
  platform::FileWriteResult r = tryReplace(occupied, "1 3\n");
  EXPECT_EQ(static_cast<int>(r.fault), static_cast<int>(FileFault::AccessDenied)) << r.systemCode;
  const std::wstring missing = folder / L"no such folder" + conformance::kSeparator + L"QuorlatineTaxiExit.txt";
  r = tryReplace(missing, "1\n");
  EXPECT_EQ(static_cast<int>(r.fault), static_cast<int>(FileFault::PathNotFound)) << r.systemCode;
}

// A plug-in folder long enough that its files' names fit the game process's
// path limit and their temporaries' do not (227 to 237 characters, by the
// name): each whole-file write, the game thread's one try and the writer
// thread's replace alike, puts the text into the file in place, every time,
// and leaves nothing beside it.
TEST(FilesConformance, AFileWhoseTemporaryNameIsPastThePathLimitIsWrittenInPlace) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring name = L"QuorlatineTaxiStepAck.txt";
  // Nested folders that put the file's path two short of the limit.
  std::wstring deep = folder.Path();
  const size_t wanted = platform::kMaxPathLength - 2 - name.size();
  ASSERT_GE(wanted, deep.size() + 2);
  while (deep.size() < wanted) {
    const size_t left = wanted - deep.size();
    deep += std::wstring(left > 120 ? 60 : left - 1, L'd');
    ASSERT_TRUE(conformance::MakeFolder(deep));
    deep += conformance::kSeparator;
  }
  const std::wstring target = deep + name, temporary = target + L".tmp";
  ASSERT_EQ(target.size(), platform::kMaxPathLength - 2);
  for (const std::string text : {"QLTA3 1 and longer\n", "QLTA3 2\n", "QLTA3 3\n"}) {
    SCOPED_TRACE(text);
    platform::FileWriteResult r = platform::TryReplaceWholeFile(target, temporary, text.data(), text.size());
    EXPECT_TRUE(r.Ok()) << static_cast<int>(r.fault) << " " << r.systemCode;
    EXPECT_EQ(ReadText(target), text);
    const std::string again = text + "again\n";
    r = platform::ReplaceWholeFile(target, temporary, again.data(), again.size());
    EXPECT_TRUE(r.Ok()) << static_cast<int>(r.fault) << " " << r.systemCode;
    EXPECT_EQ(ReadText(target), again);
    EXPECT_FALSE(platform::FileExists(temporary));
  }
}

// A controller polling a one-line file while every frame brings a new line
// and tries it once: its reads may refuse a try (the line then waits for the
// next frame), but it finds one whole line or the other, never a part or
// nothing.
TEST(FilesConformance, AReaderFindsTheOldOrTheNewLineWhileEachFrameTriesOnce) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring target = folder / L"QuorlatineTaxiStepAck.txt";
  const std::wstring temporary = target + L".tmp";
  const std::string lines[] = {"QLTA3 1 24 road 0.5 1 50 -1.5708 board=7,1 obj=0 drive=1\n", "QLTA3 2 0 invalid\n"};
  ASSERT_TRUE(platform::TryReplaceWholeFile(target, temporary, lines[0].data(), lines[0].size()).Ok());
  conformance::PollingReader reader(target, lines[0], lines[1]);
  ASSERT_TRUE(reader.Started());
  size_t refused = 0;
  int last = 0;
  for (int frame = 1; frame < 400 || (reader.ReadsSoFar() < 50 && frame < 40000); ++frame) {
    const std::string& line = lines[frame % 2];
    const platform::FileWriteResult r = platform::TryReplaceWholeFile(target, temporary, line.data(), line.size());
    if (r.Ok()) {
      last = frame % 2;
      continue;
    }
    ASSERT_EQ(static_cast<int>(r.fault), static_cast<int>(platform::FileFault::InUse)) << frame << " " << r.systemCode;
    ++refused;
  }
  const conformance::PollCount count = reader.Stop();
  EXPECT_GE(count.reads, 50u);
  EXPECT_EQ(count.strays, 0u) << count.firstStray.size() << " bytes: " << count.firstStray.substr(0, 40);
  EXPECT_EQ(ReadText(target), lines[last]) << refused << " tries refused";
  EXPECT_FALSE(platform::FileExists(temporary));
}

TEST(FilesConformance, StampsFollowTheFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring path = wide + L"track.mp3";
  platform::FileStamp stamp{123, 4, 5};
  EXPECT_FALSE(platform::ReadFileStamp(path, stamp));
  EXPECT_EQ(stamp, (platform::FileStamp{123, 4, 5}));
  EXPECT_FALSE(platform::ReadFileStamp(L"", stamp));

  ASSERT_TRUE(WriteText(path, "12345"));
  platform::FileStamp first;
  ASSERT_TRUE(platform::ReadFileStamp(path, first));
  EXPECT_EQ(first.sizeLow, 5u);
  EXPECT_EQ(first.sizeHigh, 0u);
  // A FILETIME of this century: after 2001-01-01 and before 2100-01-01.
  EXPECT_GT(first.lastWriteTime, 126227808000000000ull);
  EXPECT_LT(first.lastWriteTime, 157469184000000000ull);
  ASSERT_TRUE(WriteText(path, "123"));
  platform::FileStamp second;
  ASSERT_TRUE(platform::ReadFileStamp(path, second));
  EXPECT_EQ(second.sizeLow, 3u);
  EXPECT_NE(first, second);
}

// The crash log and the handlers' appends, in a folder whose name no narrow
// code page holds.
TEST(FilesConformance, KeptAndRawAppendsShareTheFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring wide = WideOnlyFolder(folder);
  ASSERT_FALSE(wide.empty());
  const std::wstring path = wide + L"Quorlatine-crash.log";
  platform::FileHandle kept = platform::OpenSharedAppendFile(path.c_str());
  ASSERT_NE(kept, platform::kInvalidFile);
  EXPECT_TRUE(platform::WriteAndFlush(kept, "first\r\n", 7));
  // Another writer appends while the file is kept open; the kept handle still
  // writes at the end.
  EXPECT_TRUE(platform::AppendToFileRaw(path.c_str(), "raw\r\n", 5));
  EXPECT_TRUE(platform::WriteAndFlush(kept, "second\r\n", 8));
  EXPECT_TRUE(platform::WriteAndFlush(kept, "", 0));
  std::string text;
  EXPECT_TRUE(platform::ReadWholeFile(path, text));
  EXPECT_EQ(text, "first\r\nraw\r\nsecond\r\n");
  conformance::CloseKeptFile(kept);

  EXPECT_FALSE(platform::WriteAndFlush(platform::kInvalidFile, "x", 1));
  const std::wstring nowhere = folder / L"no such folder" + conformance::kSeparator + L"x.log";
  EXPECT_EQ(platform::OpenSharedAppendFile(nowhere.c_str()), platform::kInvalidFile);
  EXPECT_FALSE(platform::AppendToFileRaw(nowhere.c_str(), "x", 1));
}

}  // namespace
