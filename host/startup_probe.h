#pragma once

class QQuickWindow;

namespace korvel {

// For bench/bench_startup: with KORVEL_BENCH_STARTUP set, the program notes
// on its standard output what a person sees of the start-up, and closes its
// window once the opening curtain has opened on a ready library:
//
//     first-frame              the first frame (the curtain), at once
//     library-page <ms>        the first frame with the library screen in it
//     library-panel <ms>       the first frame with the empty library's panel
//     titles-drawn <ms>        the first frame with the titles' view filled
//     curtain-open <ms>        the first frame without the curtain
//     longest-gap <ms>         the longest time between two frames while the
//                              curtain played
//     longest-cpu <ms>         the most processor time the UI thread used
//                              for one of those frames (from the swap of
//                              the frame before to its own): what a frame
//                              took, without any wait
//     gaps-over <n> <frames>   how many of those frames came more than
//                              16.7 ms after the one before
//     cpu-over <n> <frames>    how many of them took the UI thread more
//                              than 16.7 ms of processor time
//
// Times after the first frame. Returns false when the switch is not set.
// Call before the window's first frame.
bool probeStartupForBench(QQuickWindow &window);

} // namespace korvel
