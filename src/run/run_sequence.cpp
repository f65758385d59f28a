/*
 * Carries one command tail through to the exit status. run_to_end calls run_sequence, which fills
 * a RunContext from the command line and the configuration and hands it to the listing stage and
 * then the package stage. Cancels and an archive fault come back as values in SequenceEnd;
 * failures and interrupts arrive as exceptions, which run_to_end catches. On these paths open
 * files are closed before the console is finished, and the status follows from how the run ended.
 */
#include "run/run_sequence.h"

#include <cstdio>
#include <new>
#include <string>

#include "bbsdata/catalogue.h"
#include "bbsdata/config_loader.h"
#include "bbsdata/fixed_texts.h"
#include "bbsdata/run_context.h"
#include "dos/fatal_report.h"
#include "run/activity_log.h"
#include "run/command_line.h"
#include "stages/listing.h"
#include "stages/package.h"

namespace zephlist {

namespace {

constexpr int window_first_row = 9;
constexpr int window_last_row = 24;

void show_banner(Console& console) {
  console.write_text("ZEPHLIST ");
  console.write_line(version_text);
  console.write_line("Quillcourt FREQ Directory Maintenance");
  console.write_line(std::string("From: ").append(author_address).append(" Tarnweldon"));
  console.write_line("");
}

void show_and_log(Platform& platform, ActivityLog& log, std::string_view text) {
  platform.console.write_line(text);
  log.append_line(text);
}

// The cancel rule: a stage that cancelled has its message shown and logged,
// and the run ends.
bool cancelled(Platform& platform, ActivityLog& log, Outcome outcome) {
  if (outcome.goes_on()) return false;
  show_and_log(platform, log, outcome.cancel_message);
  return true;
}

void close_run(Platform& platform, ActivityLog& log) {
  show_and_log(platform, log, "Closing ZEPHLIST at " + date_time_stamp(platform.clock));
}

}  // namespace

SequenceEnd run_sequence(Platform& platform, std::string_view command_tail) {
  Console& console = platform.console;
  const std::optional<CommandLineValues> values = parse_command_tail(command_tail);
  if (!values) {
    show_usage(console);
    // A default SequenceEnd is neither cancelled nor faulty, so the usage screen ends with status
    // 0, unlike a cancel.
    return {};
  }
  RunContext context;
  context.target_dir = values->target_dir;
  context.listing_path = values->listing_path;
  context.phone = values->phone;

  console.clear_window();
  // Until set_directory below, the log has no directory from the paths record, so a cancel in
  // load_paths is logged without it. Setting it before load_system puts that step's cancel in the
  // configured directory.
  ActivityLog log(platform.files);
  if (cancelled(platform, log, load_paths(platform.files, context))) return {true, std::nullopt};
  log.set_directory(context.log_dir);
  if (cancelled(platform, log, load_system(platform.files, context))) return {true, std::nullopt};

  show_banner(console);
  if (context.mail_setting <= 0) {
    show_and_log(platform, log, "ZEPHLIST.EXE Cancelled = Quillcourt not configured in NARVSET");
    close_run(platform, log);
    return {true, std::nullopt};
  }

  console.write_text(context.target_dir);
  console.write_text("QCFILE.DIR created for ");
  console.write_text(context.system_name);
  console.write_text(" ");
  console.write_line(context.phone);
  console.write_line("");

  // One reading of the clock serves both lines, so their times cannot differ.
  const std::string stamp = date_time_stamp(platform.clock);
  log.append_line("*" + stamp);
  show_and_log(platform, log, "Opening ZEPHLIST at " + stamp);

  // The window is set before the clear, which therefore blanks rows 9 to 24 and leaves the header
  // above.
  console.set_window(window_first_row, window_last_row);
  console.clear_window();

  // The catalogue stays open from the area count to the end of the run.
  Catalogue catalogue(platform.files, context.area_data_dir);
  Written listing;
  SequenceEnd end;
  end.cancelled = cancelled(platform, log, run_listing_stage(platform, catalogue, context, listing));
  if (!end.cancelled) {
    end.archive_fault = run_package_stage(platform, context, listing);
    console.write_line("");
    close_run(platform, log);
  }
  // Reached after a cancel too; an exception from a stage skips it, and run_to_end's handlers
  // close the files instead.
  catalogue.close_catalogue();
  return end;
}

namespace {

int end_run_after_failure(Platform& platform, const Failure& failure) {
  int status = 1;
  try {
    report_failure(platform.console, failure);
  } catch (const Interrupted& interrupt) {  // during the key wait
    // Signal 2 during the wait gives 130 in place of 1.
    status = 128 + interrupt.signal_number();
  } catch (const Failure&) {
    // The console itself failed while reporting: nothing is left to tell.
  }
  platform.files.close_all_quietly();
  platform.console.finish();
  // The report must reach someone: when standard output failed, it goes to
  // standard error.
  if (platform.console.output_lost()) report_failure_to_standard_error(failure);
  return status;
}

int end_run_after_interrupt(Platform& platform, const Interrupted& interrupt) {
  platform.files.close_all_quietly();
  platform.console.finish();
  return 128 + interrupt.signal_number();
}

// Closing and flushing can still fail, so both stand inside the try: an output lost this late
// turns the run into a failure with status 1.
int end_run(Platform& platform) {
  try {
    platform.files.close_all();
    platform.console.flush();
  } catch (const Failure& failure) {
    return end_run_after_failure(platform, failure);
  }
  platform.console.finish();
  return 0;
}

}  // namespace

int run_to_end(Platform& platform, std::string_view command_tail) {
  SequenceEnd sequence_end;
  try {
    sequence_end = run_sequence(platform, command_tail);
  } catch (const Failure& failure) {
    return end_run_after_failure(platform, failure);
  } catch (const Interrupted& interrupt) {
    return end_run_after_interrupt(platform, interrupt);
  } catch (const std::bad_alloc&) {
    // This handler stands ahead of the one for std::exception, which would otherwise take
    // std::bad_alloc as well.
    return end_run_after_failure(platform, Failure(FailureKind::out_of_memory, {Site::memory, Operation::allocate}));
  } catch (const std::exception&) {
    // A fault of the program's own, which no rule above covers.
    return end_run_after_failure(platform, Failure(FailureKind::unprintable_error, {Site::program, Operation::run}));
  }
  // A failure while closing outranks the rest: a cancelled run whose last output is lost ends with
  // 1, not 4.
  const int status = end_run(platform);
  if (status != 0) return status;
  if (sequence_end.cancelled) return cancelled_status;
  if (!sequence_end.archive_fault) return 0;
  std::fprintf(stderr, "zephlist: the archive was not brought up to date: %s\n", sequence_end.archive_fault->c_str());
  std::fflush(stderr);
  return 3;
}

}  // namespace zephlist
