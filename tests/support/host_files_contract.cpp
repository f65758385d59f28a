/*
 * Puts a HostFiles implementation through one set of tests: error codes, reads and writes at
 * offsets, files removed or replaced while open, temporary files, links, and the archiver working
 * on top of it all. The tests reach the files through host() and turn relative names into paths
 * with at(); opened, write and read wrap the usual steps and check them. An empty root is expected
 * at the start, since some tests compare the full directory listing. The suite is set up here for
 * a disk held in memory.
 */
#include "support/host_files_contract.h"

#include "archiver.h"
#include "support/memory_host_files.h"

namespace zephlist::testing {

namespace {

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

// Names the file and the error number when the open fails, so that a failure inside a helper can
// be traced to the step that caused it.
HostHandle HostFilesContract::opened(const std::string& relative, OpenMode mode) {
  auto result = host().open(at(relative), mode, LastLink::follow);
  EXPECT_TRUE(result.ok()) << relative << " error " << static_cast<int>(result.error());
  return result.value();
}

void HostFilesContract::write(const std::string& relative, std::string_view bytes) {
  // create_anew empties a file that is already there, so writing a shorter text leaves no old tail
  // behind.
  const HostHandle file = opened(relative, OpenMode::create_anew);
  EXPECT_EQ(host().write_at(file, bytes_of(bytes), 0).value(), bytes.size());
  EXPECT_EQ(host().close(file), HostError::none);
}

std::string HostFilesContract::read(const std::string& relative) {
  const HostHandle file = opened(relative, OpenMode::read_existing);
  // Sized from the file's length first, then filled by one read at offset 0 that must deliver all
  // of it.
  std::string bytes(static_cast<std::size_t>(host().length(file).value()), '\0');
  std::span<unsigned char> buffer(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  EXPECT_EQ(host().read_at(file, buffer, 0).value(), bytes.size());
  EXPECT_EQ(host().close(file), HostError::none);
  return bytes;
}

// googletest adds this to the test names, so it has to be made of letters, digits and underscores
// and differ between cases.
std::string contract_case_name(const ::testing::TestParamInfo<ContractCase>& info) { return info.param.name; }

TEST_P(HostFilesContract, OpenModesAndTheirErrors) {
  auto error_of = [&](const std::string& relative, OpenMode mode) {
    return host().open(at(relative), mode, LastLink::follow).error();
  };
  // A missing file and a missing folder on the way give the same error. A plain file standing
  // where a folder is needed gives path_not_found instead.
  EXPECT_EQ(error_of("absent", OpenMode::read_existing), HostError::not_found);
  EXPECT_EQ(error_of("no/file", OpenMode::read_write), HostError::not_found);
  write("plain", "0123456789");
  EXPECT_EQ(error_of("plain/file", OpenMode::read_write), HostError::path_not_found);
  // create_new insists on a name that is not taken yet and answers access_denied otherwise.
  EXPECT_EQ(error_of("plain", OpenMode::create_new), HostError::access_denied);
  disk->make_directory(at("dir"));
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_new, OpenMode::create_anew, OpenMode::read_write})
    EXPECT_EQ(error_of("dir", mode), HostError::access_denied) << static_cast<int>(mode);

  const HostHandle kept = opened("plain", OpenMode::read_write);  // opening does not empty it
  EXPECT_EQ(host().length(kept).value(), 10);
  EXPECT_EQ(host().close(kept), HostError::none);
  // create_anew cuts the ten bytes to none, where read_write just kept them.
  const HostHandle emptied = opened("plain", OpenMode::create_anew);
  EXPECT_EQ(host().length(emptied).value(), 0);
  EXPECT_EQ(host().close(emptied), HostError::none);
  // read_write also makes the file when it is missing, unlike read_existing.
  const HostHandle created = opened("new", OpenMode::read_write);
  EXPECT_EQ(host().close(created), HostError::none);
  EXPECT_EQ(host().status(at("new")).value().kind, HostFiles::EntryKind::file);
}

TEST_P(HostFilesContract, ReadsAndWritesAtOffsets) {
  const HostHandle file = opened("data", OpenMode::read_write);
  EXPECT_EQ(host().write_at(file, bytes_of("0123456789"), 0).value(), 10u);
  // Overwrites in place: 0123456789 becomes 0123AB6789, still ten bytes long. The cut to five
  // bytes further down then leaves 0123A.
  EXPECT_EQ(host().write_at(file, bytes_of("AB"), 4).value(), 2u);
  unsigned char buffer[8];
  EXPECT_EQ(host().read_at(file, buffer, 6).value(), 4u);  // short at the end
  EXPECT_EQ(std::string(buffer, buffer + 4), "6789");
  // Starting past the end is an empty read, not an error.
  EXPECT_EQ(host().read_at(file, buffer, 50).value(), 0u);
  EXPECT_EQ(host().shorten(file, 5), HostError::none);
  EXPECT_EQ(host().length(file).value(), 5);
  EXPECT_EQ(host().close(file), HostError::none);
  EXPECT_EQ(read("data"), "0123A");
}

TEST_P(HostFilesContract, AppendWritesAtTheEndAsItIsThen) {
  write("bbs.log", "abc\r\n");
  // Both handles are opened while the file has 5 bytes. The other one adds 7, so this one's text
  // must land at 12; an end remembered from opening would put it at 5, over the other's text.
  const HostHandle mine = opened("bbs.log", OpenMode::read_write);
  const HostHandle other = opened("bbs.log", OpenMode::read_write);
  EXPECT_EQ(host().append(other, bytes_of("other\r\n")).value(), 7u);
  EXPECT_EQ(host().append(mine, bytes_of("mine\r\n")).value(), 6u);
  EXPECT_EQ(host().close(other), HostError::none);
  EXPECT_EQ(host().close(mine), HostError::none);
  EXPECT_EQ(read("bbs.log"), "abc\r\nother\r\nmine\r\n");
}

TEST_P(HostFilesContract, AFileRemovedOrReplacedWhileOpenStaysReadable) {
  write("gone", "old");
  write("replaced", "old");
  const HostHandle gone = opened("gone", OpenMode::read_existing);
  const HostHandle replaced = opened("replaced", OpenMode::read_existing);
  EXPECT_EQ(host().remove(at("gone")), HostError::none);
  // A disk may refuse to replace a file that is open. Then put_in_place must report
  // sharing_violation and leave the old file under its name, so the expected results below depend
  // on this answer.
  const bool replaces = disk->replaces_open_files();
  const HostHandle replacement = host().create_temporary(at("replaced")).value();
  EXPECT_EQ(host().write_at(replacement, bytes_of("new"), 0).value(), 3u);
  EXPECT_EQ(host().put_in_place(replacement, at("replaced")),
            replaces ? HostError::none : HostError::sharing_violation);
  // Once put in place the new file outlives this close; after a refusal the close discards it.
  EXPECT_EQ(host().close(replacement), HostError::none);
  unsigned char buffer[3];
  for (HostHandle file : {gone, replaced}) {
    // A handle belongs to the file that was opened, not to its name, so both still deliver the old
    // bytes.
    EXPECT_EQ(host().read_at(file, buffer, 0).value(), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "old");
    EXPECT_EQ(host().close(file), HostError::none);
  }
  EXPECT_EQ(read("replaced"), replaces ? "new" : "old");
  EXPECT_EQ(host().status(at("gone")).value().kind, HostFiles::EntryKind::none);
}

TEST_P(HostFilesContract, DirectoriesAndEntries) {
  disk->make_directory(at("Sub"));
  // Made in the order Sub, b, A, while the listing must come sorted by byte value, capitals first:
  // A, Sub, b.
  write("b", "");
  write("A", "");
  EXPECT_EQ(host().status(at("Sub")).value().kind, HostFiles::EntryKind::directory);
  EXPECT_EQ(host().status(at("b")).value().kind, HostFiles::EntryKind::file);
  EXPECT_EQ(host().status(at("none")).value().kind, HostFiles::EntryKind::none);
  // Asking for something below a plain file is an error, whereas a name that is merely absent gets
  // a successful answer of kind none.
  EXPECT_EQ(host().status(at("b/x")).error(), HostError::path_not_found);
  EXPECT_EQ(host().list_directory(disk->root()).value(), (std::vector<std::string>{"A", "Sub", "b"}));
  // Unlike status, listing a missing folder fails.
  EXPECT_EQ(host().list_directory(at("none")).error(), HostError::not_found);
  EXPECT_EQ(host().list_directory(at("b")).error(), HostError::path_not_found);
  EXPECT_EQ(host().remove(at("b")), HostError::none);
  EXPECT_EQ(host().status(at("b")).value().kind, HostFiles::EntryKind::none);
  EXPECT_EQ(host().remove(at("A")), HostError::none);
  EXPECT_EQ(host().remove(at("A")), HostError::not_found);
}

TEST_P(HostFilesContract, ATemporaryFileReplacesTheFileWholeOnlyWhenPutInPlace) {
  write("QCFILE.DIR", "old");
  const auto names = [&] { return host().list_directory(disk->root()).value(); };
  // Compared again after later steps, so a temporary file left behind under another name would
  // show.
  const std::vector<std::string> before = names();

  // Closed without being put in place: gone, the old file as it was.
  const HostHandle dropped = host().create_temporary(at("QCFILE.DIR")).value();
  EXPECT_EQ(host().write_at(dropped, bytes_of("partial"), 0).value(), 7u);
  // A half-written listing must not be visible under the real name.
  EXPECT_EQ(read("QCFILE.DIR"), "old");
  EXPECT_EQ(host().close(dropped), HostError::none);
  EXPECT_EQ(read("QCFILE.DIR"), "old");
  EXPECT_EQ(names(), before);

  const HostHandle file = host().create_temporary(at("QCFILE.DIR")).value();
  EXPECT_EQ(host().write_at(file, bytes_of("new listing"), 0).value(), 11u);
  EXPECT_EQ(read("QCFILE.DIR"), "old");
  EXPECT_EQ(host().put_in_place(file, at("QCFILE.DIR")), HostError::none);
  EXPECT_EQ(read("QCFILE.DIR"), "new listing");
  // After put_in_place, closing must no longer throw the file away as it did for the dropped one.
  EXPECT_EQ(host().close(file), HostError::none);
  EXPECT_EQ(read("QCFILE.DIR"), "new listing");
  EXPECT_EQ(names(), before);

  // With no file of that name yet.
  const HostHandle first = host().create_temporary(at("FIRST.DIR")).value();
  // Creating the temporary file must not claim the name; it appears with put_in_place.
  EXPECT_EQ(host().status(at("FIRST.DIR")).value().kind, HostFiles::EntryKind::none);
  EXPECT_EQ(host().put_in_place(first, at("FIRST.DIR")), HostError::none);
  EXPECT_EQ(host().close(first), HostError::none);
  EXPECT_EQ(host().status(at("FIRST.DIR")).value().kind, HostFiles::EntryKind::file);

  // Refused before anything is made where the file could not be written.
  disk->make_directory(at("QCFILE.ZIP"));
  EXPECT_EQ(host().create_temporary(at("QCFILE.ZIP")).error(), HostError::access_denied);
  EXPECT_EQ(host().create_temporary(at("none/QCFILE.DIR")).error(), HostError::not_found);
  // Neither refused call has left a temporary file behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"FIRST.DIR", "QCFILE.DIR", "QCFILE.ZIP"}));
}

TEST_P(HostFilesContract, ADirectorysStampAndTheClock) {
  disk->make_directory(at("Sub"));
  const HostFiles::Stamp first = host().status(at("Sub")).value().stamp;
  // Change times and clock() have to share one scale, or comparing them would mean nothing.
  EXPECT_LE(first.changed, host().clock());
  EXPECT_EQ(host().status(at("Sub")).value().stamp, first);  // nothing changed
  write("Sub/a", "");
  // A clock of coarse grain may not have moved on since; a change time
  // never goes back, nor past the clock.
  const HostFiles::Stamp second = host().status(at("Sub")).value().stamp;
  EXPECT_GE(second.changed, first.changed);
  EXPECT_LE(second.changed, host().clock());
  // Node and device tell which directory this is, so a new entry in it must not alter them.
  EXPECT_EQ(second.node, first.node);
  EXPECT_EQ(second.device, first.device);
}

TEST_P(HostFilesContract, ACreatedFileIsOpenForReadingOnly) {
  // The handle from create_new reads but does not write, even though the file is new and empty.
  // The write must come back as an error rather than seem to succeed.
  const HostHandle created = opened("new", OpenMode::create_new);
  unsigned char buffer[1];
  EXPECT_EQ(host().read_at(created, buffer, 0).value(), 0u);
  EXPECT_FALSE(host().write_at(created, std::span<const unsigned char>(buffer, 1), 0).ok());
  EXPECT_EQ(host().close(created), HostError::none);
}

TEST_P(HostFilesContract, TheNullDeviceReadsEmptyAndTakesEverything) {
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_anew, OpenMode::read_write}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto file = host().open(host().null_device(), mode, LastLink::follow);
    ASSERT_TRUE(file.ok());
    unsigned char buffer[4];
    if (mode != OpenMode::create_anew) {
      EXPECT_EQ(host().read_at(file.value(), buffer, 0).value(), 0u);
    }
    if (mode != OpenMode::read_existing) {
      EXPECT_EQ(host().write_at(file.value(), bytes_of("gone"), 0).value(), 4u);
    }
    // The bytes count as written, yet the length stays 0 because nothing is kept.
    EXPECT_EQ(host().length(file.value()).value(), 0);
    EXPECT_EQ(host().close(file.value()), HostError::none);
  }
}

TEST_P(HostFilesContract, AnOpenFileTellsWhatItIs) {
  write("plain", "0123");
  const HostHandle file = opened("plain", OpenMode::read_existing);
  const auto status = host().handle_status(file);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value().kind, HostFiles::EntryKind::file);
  // A freshly made file has one name, hence one link.
  EXPECT_EQ(status.value().links, 1u);
  EXPECT_EQ(status.value().stamp.modified, host().status(at("plain")).value().stamp.modified);
  EXPECT_EQ(host().close(file), HostError::none);
  // LastLink::refuse must not stand in the way of the null device. Its kind is other, so a caller
  // can tell it from a regular file.
  const auto null_device = host().open(host().null_device(), OpenMode::read_existing, LastLink::refuse);
  ASSERT_TRUE(null_device.ok());
  EXPECT_EQ(host().handle_status(null_device.value()).value().kind, HostFiles::EntryKind::other);
  EXPECT_EQ(host().close(null_device.value()), HostError::none);
}

TEST_P(HostFilesContract, ATemporaryFileReadsBackWhatWasWritten) {
  const HostHandle file = host().create_temporary(at("QCFILE.ZIP")).value();
  EXPECT_EQ(host().write_at(file, bytes_of("archive"), 0).value(), 7u);
  unsigned char buffer[4];
  // The handle from create_temporary can read as well as write. Four bytes from offset 3 of
  // "archive" are "hive".
  EXPECT_EQ(host().read_at(file, buffer, 3).value(), 4u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "hive");
  EXPECT_EQ(host().close(file), HostError::none);
}

// A link is followed, in the last component and on the way, only when the
// run or the owner of the folder that holds it made it; else nothing of it
// is read or changed.
TEST_P(HostFilesContract, ALinkIsFollowedOnlyWhenTheRunOrTheFoldersOwnerMadeIt) {
  // Three different users: the two foreign ids are counted from the run's own, so neither can
  // coincide with it.
  const std::uint32_t run = disk->run_user(), one = run + 4242, another = run + 4343;
  // In order: the run's own link is followed even in a stranger's folder; a stranger's link is
  // followed in a folder that same stranger owns, but not in a third user's folder, nor in one the
  // run owns.
  const struct {
    std::uint32_t link_owner, folder_owner;
    bool followed;
  } rows[] = {{run, another, true}, {one, one, true}, {one, another, false}, {one, run, false}};
  write("target", "kept");
  disk->make_directory(at("folder"));
  write("folder/file", "x");
  int row_number = 0;
  for (const auto& row : rows) {
    const std::string folder = at("row" + std::to_string(row_number++));
    SCOPED_TRACE(folder);
    // The first folder holds a link to a file, the one ending in -dir a link to a folder, so a
    // link is met both as the last component and on the way.
    if (!disk->make_owned_link(folder, row.folder_owner, "file", at("target"), row.link_owner) ||
        !disk->make_owned_link(folder + "-dir", row.folder_owner, "dir", at("folder"), row.link_owner))
      GTEST_SKIP() << "this disk gives links no owners";
    const HostError expected = row.followed ? HostError::none : HostError::link_refused;
    for (OpenMode mode : {OpenMode::read_existing, OpenMode::read_write, OpenMode::create_anew}) {
      const auto opened = host().open(folder + "/file", mode, LastLink::follow);
      EXPECT_EQ(opened.error(), expected) << static_cast<int>(mode);
      if (opened.ok()) {
        EXPECT_EQ(host().close(opened.value()), HostError::none);
      }
      // create_anew through a followed link empties the target, so it is filled again before it is
      // used next.
      write("target", "kept");
    }
    // LastLink::refuse concerns the last component alone. Here that is a plain file, and the link
    // on the way to it is still judged by its owner.
    const auto through = host().open(folder + "-dir/dir/file", OpenMode::read_existing, LastLink::refuse);
    EXPECT_EQ(through.error(), expected);
    if (through.ok()) {
      EXPECT_EQ(host().close(through.value()), HostError::none);
    }
    EXPECT_EQ(host().status(folder + "-dir/dir/file").error(), expected);
    EXPECT_EQ(host().list_directory(folder + "-dir/dir").error(), expected);
    const auto temporary = host().create_temporary(folder + "-dir/dir/new");
    EXPECT_EQ(temporary.error(), expected);
    // Closed without being put in place, so the linked folder gains no entry.
    if (temporary.ok()) {
      EXPECT_EQ(host().close(temporary.value()), HostError::none);
    }
    // An absent name shows how far the call got: not_found means the link was followed and the
    // folder searched, link_refused that it stopped at the link. No file is lost either way.
    EXPECT_EQ(host().remove(folder + "-dir/dir/absent"),
              row.followed ? HostError::not_found : HostError::link_refused);
  }
  EXPECT_EQ(read("target"), "kept");
  EXPECT_EQ(read("folder/file"), "x");
}

// The bundled archiver works on every host through this seam alone.
TEST_P(HostFilesContract, TheArchiverUpdatesAnArchiveInPlace) {
  write("FILE_ID.DIZ", "description\r\n");
  const ArchiveUpdate::File archive{"QCFILE.ZIP", at("QCFILE.ZIP")};
  EXPECT_EQ(update_archive(host(), {archive, {{"FILE_ID.DIZ", at("FILE_ID.DIZ")}}, {}, 2}), std::nullopt);
  // The second update brings no files and sets the comment alone; the entry added by the first
  // must survive it.
  EXPECT_EQ(update_archive(host(), {archive, {}, "comment", 2}), std::nullopt);
  const std::string bytes = read("QCFILE.ZIP");
  EXPECT_TRUE(bytes.starts_with("PK\x03\x04")) << bytes;
  EXPECT_NE(bytes.find("FILE_ID.DIZ"), std::string::npos);
  // A ZIP archive ends with the comment's length in two bytes, low byte first, and then its text:
  // 7, 0 and seven letters make nine bytes. The count is passed explicitly because the string
  // would otherwise end at the zero byte.
  EXPECT_TRUE(bytes.ends_with(std::string("\x07\0comment", 9))) << bytes;
  // The exact listing also shows that neither update left a temporary file.
  EXPECT_EQ(host().list_directory(disk->root()).value(), (std::vector<std::string>{"FILE_ID.DIZ", "QCFILE.ZIP"}));
}

namespace {

// Keeps the whole disk in memory. /root has to exist before a test writes, because a file cannot
// be made in a missing folder.
struct MemoryDisk final : ContractDisk {
  MemoryDisk() { files.make_directory("/root"); }
  HostFiles& host() override { return files; }
  std::string root() const override { return "/root"; }
  void make_directory(const std::string& host_path) override { files.make_directory(host_path); }
  // Owners are mere numbers on this disk, so any combination can be set up and the link test is
  // not skipped. The folder is made before the link that goes into it.
  bool make_owned_link(const std::string& folder, std::uint32_t folder_owner, const std::string& name,
                       const std::string& target, std::uint32_t link_owner) override {
    files.make_directory(folder, folder_owner);
    files.make_link(folder + "/" + name, target, link_owner);
    return true;
  }
  MemoryHostFiles files;
};

}  // namespace

// The case carries a function that makes a disk rather than a disk, so each call of it yields a
// new one with an empty root.
INSTANTIATE_TEST_SUITE_P(InMemory, HostFilesContract,
                         ::testing::Values(ContractCase{"memory", [] { return std::make_unique<MemoryDisk>(); }}),
                         contract_case_name);

}  // namespace zephlist::testing
