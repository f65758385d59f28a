/*
 * Checks archive_fault on zip archives built in memory, comparing the line it returns with the
 * expected one, or with nothing for an archive that holds what it should. One test walks a table:
 * each case gets a fresh memory disk, changes it through its set_up and runs the check against the
 * two entries that expected() describes. The other test first records the host calls of a
 * successful check, then repeats the check with one of those calls failing at a time. Both also
 * require that no handle stays open on the disk.
 */
#include "stages/archive_check.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "support/zip_archive.h"
#include "support/fault_host_files.h"
#include "support/memory_host_files.h"

namespace zephlist {
namespace {

using testing::FaultHostFiles;
using testing::MemoryHostFiles;
using testing::zip_archive;

const std::string archive = "/files/QCFILE.ZIP";
const std::string comment_file = "/text/ZIPCOMNT.TXT";
// These 13 bytes are also spelled out as "13 bytes" in two expected messages below, so a text of
// another length needs those messages changed too.
const std::string listing = "the listing\r\n";
const std::string description = "the description\r\n";

// Gives the size and CRC-32 that a run would have recorded for these bytes, so the expectation and
// the archive are built from the same strings.
Written written(const std::string& bytes) {
  return {static_cast<std::int64_t>(bytes.size()),
          static_cast<std::uint32_t>(
              ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())))};
}

// The comment is compared only when comment_file is set. The DOS name is given either way, because
// the advice on a comment holding the end record's signature needs it even when the text is not
// compared.
ArchiveExpectation expected(bool with_comment) {
  return {{{"FILE_ID.DIZ", written(description)}, {"QCFILE.DIR", written(listing)}},
          with_comment ? comment_file : std::string(),
          "C:\\TEXT\\ZIPCOMNT.TXT"};
}

// The archive as the bundled archiver leaves it.
std::string whole(std::string_view comment = "Harbour Light\r\n") {
  return zip_archive({{"FILE_ID.DIZ", description}, {"QCFILE.DIR", listing}}, comment);
}

// The archive as the bundled archiver leaves it with bytes of it changed,
// counted from the listing's local header.
std::string changed(const std::function<void(std::string&, std::size_t)>& change) {
  std::string bytes = whole();
  // The listing's local header follows the first entry: 30 fixed header bytes, 11 name bytes and
  // 17 data bytes put it at offset 58. This holds only while the description is the first entry,
  // is stored uncompressed and has no extra field.
  change(bytes, 30 + std::string("FILE_ID.DIZ").size() + description.size());
  return bytes;
}

TEST(ArchiveCheck, TellsWhatKeepsTheArchiveFromHoldingThisRunsFiles) {
  // Each fault line starts with the host path and a blank, so the cases spell out only what
  // follows.
  const std::string p = archive + " ";
  const std::string stale_listing = "an older listing\r\n";
  std::string damaged = whole();  // the end record's directory offset past the end
  // The end record is 22 bytes and the 15-byte comment follows it, so size - 22 - 15 is its start.
  // Byte 19 of it is the highest byte of the little-endian directory offset; 0x7F there points far
  // past the end of this small file while the record's signature stays intact.
  damaged[damaged.size() - 22 + 19 - std::string("Harbour Light\r\n").size()] = 0x7F;
  // The parenthesis is left open on purpose: each case that uses this closes it with the field
  // that differs.
  const std::string local_differs =
      p + "holds a QCFILE.DIR whose local header does not agree with its central record (";
  const struct {
    const char* name;
    std::function<void(MemoryHostFiles&)> set_up;
    bool with_comment;
    std::string fault;  // empty: none
  } cases[] = {
      {"whole, with its comment", [](auto& disk) { disk.write_file(archive, whole()); }, true, ""},
      {"names in another case",
       [](auto& disk) {
         // The order is swapped as well as the case, so entries have to be found by name and not
         // by position.
         disk.write_file(archive, zip_archive({{"qcfile.dir", listing}, {"File_Id.Diz", description}}));
       },
       false, ""},
      {"the comment cut at its end-of-file mark",
       [](auto& disk) {
         disk.write_file(archive, whole("Harbour"));
         // The text after the 0x1A mark must not count, so this file matches an archive comment of
         // just "Harbour". It replaces the comment file that the loop wrote before calling set_up.
         disk.write_file(comment_file, "Harbour\x1A light");
       },
       true, ""},
      {"the comment not checked", [](auto& disk) { disk.write_file(archive, whole("another")); }, false, ""},
      {"ZIP64 records",
       [](auto& disk) {
         disk.write_file(
             archive, zip_archive({{"FILE_ID.DIZ", description}, {"QCFILE.DIR", listing}}, "Harbour Light\r\n", true));
       },
       true, ""},
      {"a data descriptor's zeros in the local header",
       [](auto& disk) {
         disk.write_file(archive, changed([](std::string& bytes, std::size_t at) {
                           // Bit 3 of the flags at offset 6 says that the CRC-32 and sizes follow
                           // the data in a descriptor.
                           bytes[at + 6] |= 0x08;
                           // The 12 bytes from offset 14 are the CRC-32, the compressed size and
                           // the uncompressed size, four bytes each. With the flag set, zeros here
                           // must not be reported as disagreeing with the central record.
                           std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 14), 12, '\0');
                         }));
       },
       true, ""},
      {"missing", [](auto&) {}, false, p + "is missing"},
      {"two entries of a name, in any case",
       [&](auto& disk) {
         // The last entry does hold this run's listing, yet the archive is still refused: a reader
         // might pick the stale one. The message uses the expected spelling of the name, not
         // either entry's own.
         disk.write_file(
             archive,
             zip_archive({{"QCFILE.DIR", stale_listing}, {"FILE_ID.DIZ", description}, {"qcfile.dir", listing}}));
       },
       false, p + "holds 2 entries named QCFILE.DIR"},
      {"a byte of the listing's data changed",
       [](auto& disk) {
         // The data starts at 30 + 10 name bytes = 40, so offset 42 is its third byte and "the"
         // becomes "thd". The length and both headers stay right; only inflating the data and
         // computing its CRC-32 can find this.
         disk.write_file(archive, changed([](std::string& bytes, std::size_t at) { bytes[at + 42] ^= 1; }));
       },
       false, p + "holds a QCFILE.DIR whose data does not match its CRC-32"},
      {"the listing's local header signature broken",
       [](auto& disk) {
         disk.write_file(archive, changed([](std::string& bytes, std::size_t at) { bytes[at] = 'X'; }));
       },
       false, p + "holds a QCFILE.DIR without a local header where its central record says"},
      {"another name in the local header",
       [](auto& disk) {
         // Offset 30 is the first name byte, making the local name XCFILE.DIR while the central
         // record still says QCFILE.DIR.
         disk.write_file(archive, changed([](std::string& bytes, std::size_t at) { bytes[at + 30] = 'X'; }));
       },
       false, local_differs + "the name)"},
      {"another method in the local header",
       [](auto& disk) {
         // Offset 8 is the low byte of the compression method; 8 means deflate, while the entry is
         // stored.
         disk.write_file(archive, changed([](std::string& bytes, std::size_t at) { bytes[at + 8] = 8; }));
       },
       false, local_differs + "the method)"},
      {"another CRC-32 in the local header",
       [](auto& disk) {
         disk.write_file(archive, changed([](std::string& bytes, std::size_t at) { bytes[at + 14] ^= 1; }));
       },
       false, local_differs + "the CRC-32)"},
      {"another size in the local header",
       [](auto& disk) {
         // Offset 22 is the uncompressed size, which goes from 13 to 12; the compressed size at
         // offset 18 is left alone, so one differing size is enough.
         disk.write_file(archive, changed([](std::string& bytes, std::size_t at) { bytes[at + 22] ^= 1; }));
       },
       false, local_differs + "the sizes)"},
      {"a comment holding the end record's signature, whoever set it",
       [](auto& disk) { disk.write_file(archive, whole(std::string("art PK\x05\x06", 8))); }, false,
       p + "has a comment holding the end-of-archive signature PK\\5\\6, which hides its entries from some "
           "readers: give C:\\TEXT\\ZIPCOMNT.TXT a text without it, or remove the archive"},
      {"a directory", [](auto& disk) { disk.make_directory(archive); }, false, p + "is not a file"},
      {"empty", [](auto& disk) { disk.write_file(archive, ""); }, false, p + "is not a zip archive"},
      {"text", [](auto& disk) { disk.write_file(archive, "PK but not an archive\r\n"); }, false,
       p + "is not a zip archive"},
      {"cut short", [](auto& disk) { disk.write_file(archive, whole().substr(0, 60)); }, false,
       p + "is not a zip archive"},
      {"a damaged central directory", [&](auto& disk) { disk.write_file(archive, damaged); }, false,
       p + "has a damaged central directory"},
      {"no description",
       [](auto& disk) {
         disk.write_file(archive, zip_archive({{"QCFILE.DIR", listing}}));
       },
       false, p + "holds no FILE_ID.DIZ"},
      {"an old listing",
       [&](auto& disk) {
         disk.write_file(archive, zip_archive({{"FILE_ID.DIZ", description}, {"QCFILE.DIR", stale_listing}}));
       },
       false,
       p + "holds a QCFILE.DIR that is not this run's (18 bytes, CRC-32 " +
           [&] {
             // Eight hex digits and the terminating NUL fill the nine bytes exactly.
             char text[9];
             std::snprintf(text, sizeof text, "%08X", written(stale_listing).crc32);
             return std::string(text);
           }() +
           "; this run wrote 13 bytes, CRC-32 " +
           [] {
             char text[9];
             std::snprintf(text, sizeof text, "%08X", written(listing).crc32);
             return std::string(text);
           }() +
           ")"},
      {"a listing of the same length but other bytes",
       [](auto& disk) {
         // Also 13 bytes, so a check of sizes alone would accept it.
         disk.write_file(archive, zip_archive({{"FILE_ID.DIZ", description}, {"QCFILE.DIR", "THE LISTING\r\n"}}));
       },
       false, ""},  // the CRC-32 tells them apart; the text is checked below
      {"another comment", [](auto& disk) { disk.write_file(archive, whole("Old comment")); }, true,
       p + "does not have the text of " + comment_file + " as its comment"},
      {"the comment file gone",
       [](auto& disk) {
         disk.write_file(archive, whole());
         // The loop has already written this file, so it must be removed here. A comment that
         // cannot be compared is reported as not checked, not as a mismatch.
         disk.remove(comment_file);
       },
       true, p + "was not checked: " + comment_file + " cannot be read (Path not found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHostFiles disk;
    disk.make_directory("/files");
    // Written before set_up runs, so that a case can replace or remove it.
    disk.write_file(comment_file, "Harbour Light\r\n");
    c.set_up(disk);
    const auto fault = archive_fault(disk, archive, expected(c.with_comment));
    // This case is picked out by its name, because its table entry leaves the fault empty. If it
    // were renamed in one place only, it would fall to the exact comparison and fail there.
    if (std::string(c.name) == "a listing of the same length but other bytes") {
      ASSERT_TRUE(fault.has_value());
      EXPECT_TRUE(fault->starts_with(p + "holds a QCFILE.DIR that is not this run's (13 bytes, CRC-32 ")) << *fault;
    } else {
      // No fault becomes the empty string, which is how the table marks an archive that passes.
      EXPECT_EQ(fault.value_or(""), c.fault);
    }
    // Early returns must close the archive and the comment file as well.
    EXPECT_EQ(disk.open_handles(), 0u);
  }
}

TEST(ArchiveCheck, HostFailuresMakeTheArchiveUnreadable) {
  MemoryHostFiles disk;
  disk.write_file(archive, whole());
  disk.write_file(comment_file, "Harbour Light\r\n");
  // Which call fails: the status, the open, the length, each read.
  FaultHostFiles counting(disk, 0, HostError::none);
  // This pass injects no failure and must succeed, since the numbers of its calls tell the later
  // runs where to fail. That works because a repeated check on the unchanged disk makes the same
  // calls up to the failing one.
  ASSERT_EQ(archive_fault(counting, archive, expected(false)), std::nullopt);
  const struct {
    std::string call;
    HostError error;
    std::string fault;
  } cases[] = {
      {"status", HostError::device_io, "cannot be read (Device I/O error)"},
      {"open", HostError::link_refused, "is a symbolic link"},
      {"open", HostError::sharing_violation, "cannot be read (Permission denied)"},
      {"length", HostError::device_fault, "cannot be read (Device fault)"},
      {"read_at", HostError::media_error, "cannot be read (Disk-media error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The call's name is turned into its number in the recorded run, so the table need not change
    // when calls are added before it.
    FaultHostFiles faulty(disk, counting.call_number(c.call), c.error);
    EXPECT_EQ(archive_fault(faulty, archive, expected(false)).value_or(""), archive + " " + c.fault);
    EXPECT_EQ(disk.open_handles(), 0u);
  }
  // Every read, libzip's and the local headers', fails the same way; a lack
  // of memory inside libzip's reads comes back as its error, one in the
  // check's own frames as the exception the run reports.
  const auto reads = std::count(counting.calls().begin(), counting.calls().end(), "read_at");
  // Guards the loop below, which would pass without testing anything if no reads had been
  // recorded.
  ASSERT_GT(reads, 4);
  for (int n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    FaultHostFiles failing(disk, counting.call_number("read_at", n), HostError::device_io);
    EXPECT_EQ(archive_fault(failing, archive, expected(false)).value_or(""),
              archive + " cannot be read (Device I/O error)");
    FaultHostFiles exhausted(disk, 0, HostError::none);
    const int at = counting.call_number("read_at", n);
    bool thrown = false;  // the failed call is not counted
    // The hook runs before a call is counted. If read n is call 7, it sees six counted calls and
    // throws at 6 + 1. As the failed call stays uncounted, the next call would match again; thrown
    // limits the failure to one, so that what follows it runs normally.
    exhausted.before_each_call = [&] {
      if (exhausted.operation_count() + 1 == at && !std::exchange(thrown, true)) throw std::bad_alloc();
    };
    // Either outcome is accepted, since it depends on whose read ran out of memory: a returned
    // line or the exception itself. Another message or another exception type still fails the
    // test.
    try {
      EXPECT_EQ(archive_fault(exhausted, archive, expected(false)).value_or(""),
                archive + " cannot be read (Out of memory)");
    } catch (const std::bad_alloc&) {
    }
    // Reached after the exception too, so unwinding must also have closed the archive.
    EXPECT_EQ(disk.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace zephlist
