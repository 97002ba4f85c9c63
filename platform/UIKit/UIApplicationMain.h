#pragma once
// The app's process entry. It makes the application object and the app's delegate (by the
// class name it was registered under, UI_APPLICATION_DELEGATE_CLASS), tells the delegate that
// launching has finished, posts UIApplicationDidFinishLaunchingNotification, then runs the main
// run loop until the app asks to end (UIApplication::terminateWithStatus), posts
// UIApplicationWillTerminateNotification and returns that status.
//
// Launch options: a headless machine launches the app from the command line, so they come from
// the environment variable KVN_LAUNCH_OPTIONS, a JSON object such as
// {"transactionToken": "DEV0001"}. Unset or empty gives {}; a value that is not a JSON object is
// reported on the console and {} stands in for it.
//
// `principalClassName`: only the platform's own application class exists (nullopt or
// "UIApplication"). An unknown application or delegate class is reported and the call returns 1
// without launching. The thread that calls it becomes the main thread.
#include <optional>
#include <string>

int UIApplicationMain(int argc, char* argv[], const std::optional<std::string>& principalClassName,
                      const std::optional<std::string>& delegateClassName);

namespace kvn {

// Makes the process keep the memory it frees for its next allocations rather than hand it back
// to the system: screens draw into large buffers of the same few sizes picture after picture,
// and memory handed back comes again as fresh pages, a page fault each. Left to itself the
// allocator moves its thresholds with what the process did before, so the same screen drew in
// 9 ms or in 42 ms by what was shown before it. UIApplicationMain calls it first; whatever else
// draws screens as the app does (the benchmarks) calls it too.
void keepFreedMemory();

} // namespace kvn
