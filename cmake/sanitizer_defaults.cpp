// The sanitizers' settings, built into every program and test of a ZAVRU_SANITIZE build so
// that they hold however the program is started: the first report ends the run.
//
// ThreadSanitizer: only our own code is built with it. Qt's libraries are not, so their locks
// and their own threads (font and image loading, the painting thread pool, the event queue)
// are invisible to it, and what those libraries call (malloc, free, memcpy, pthread ...) would
// look like races on memory that Qt hands between threads. Those calls are not checked
// (called_from_lib). The C library is not built with it either: its time zone state, which
// tzset fills on any thread that asks for a local time (Qt's file dates do), is guarded by a
// lock of glibc's own that the sanitizer does not see (race:tzset_internal). Nothing else is
// suppressed: a race in our code is reported also when Qt's event loop called it (the window
// hands the worker's news over in an empty event for that reason, see
// app/live/live_conversion.cpp).
//
// LeakSanitizer: on a real X server Qt talks to the session's D-Bus, whose library keeps a
// buffer until the process ends; only leaks from inside that library are not reported.
extern "C" {

__attribute__((used)) const char* __asan_default_options() {
  return "halt_on_error=1:detect_stack_use_after_return=1";
}

__attribute__((used)) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

__attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

__attribute__((used)) const char* __tsan_default_options() {
  return "halt_on_error=1:second_deadlock_stack=1";
}

__attribute__((used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libQt6Widgets.so\n"
         "called_from_lib:libQt6DBus.so\n"
         "called_from_lib:libqoffscreen.so\n"
         "race:tzset_internal\n";
}

}  // extern "C"
