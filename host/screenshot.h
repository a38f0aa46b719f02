#pragma once

#include <memory>

class QQuickWindow;

namespace korvel {

class QrScanner;
class SecureStore;

// The camera of screen captures, chosen by KORVEL_SCREENSHOT_CAMERA: "code"
// shows another device's screen with a pairing code (from two seconds after
// the scan screen opens, so a step can turn reading off first), "none" is a
// device without a camera. Null when the variable is not set.
std::shared_ptr<QrScanner> screenshotCamera();

// The keyring of screen captures, chosen by KORVEL_SCREENSHOT_KEYRING, so the
// sync screens look the same on any machine: "kept" stands in for a desktop
// keyring (secrets in memory, counted as kept: a capture ends the run
// anyway), "none" is a desktop without one. Null when the variable is not
// set.
std::shared_ptr<SecureStore> screenshotKeyring();

// Screen captures for scripts/screens: with KORVEL_SCREENSHOT=<file.png> set,
// the program waits until the opening curtain has opened and the window has
// settled, performs the steps of KORVEL_SCREENSHOT_STEPS (if set), writes the
// window's picture to that file and quits. Returns false when the switch is
// not set.
//
// KORVEL_SCREENSHOT_STEPS is a list of steps separated by semicolons; each
// step is followed by a pause for transitions to finish. <name> is an
// objectName anywhere in the window (a visible item wins over a hidden one).
//
//     call:<name>.<function>[(<text>)]   calls a QML function, invokable or
//                                        signal, with at most one text
//     set:<name>.<property>=<value>      sets a property
//     type:<name>=<text>                 types into a text input (or a field
//                                        whose `input` is one), key by key
//     push:<Screen>[(<p>=<v>,...)]       pushes a screen of the library
//                                        route on the root's navigator, with
//                                        the state holders of the screen on
//                                        top handed on
//     maintenance:<code>                 opens the maintenance dialog for a
//                                        window of that code (deploy, host,
//                                        migration, unknown) ending tomorrow
//                                        at 06:30
//     wipeReport:<place>,...             shows the data wipe's report as
//                                        after a wipe that left these places
//                                        (database, covers, ...); none: the
//                                        report that everything was deleted
//     focus:<in|out>                     the window gains or loses the focus
//     key:<key>                          presses a key (Tab, Down, Return,
//                                        Escape, Delete, ...) on whatever has
//                                        the keyboard focus
//     size:<width>x<height>              resizes the window, to show a long
//                                        screen whole
//     wait:<ms>                          waits that much longer
//
// Examples: KORVEL_SCREENSHOT_STEPS='call:viewModeButton.clicked;wait:300',
// KORVEL_SCREENSHOT_STEPS='push:MediaDetailPage(mediaId=s-1)'.
// A step that is unknown or malformed stops the program before the capture
// with exit status 2; a step that fails when it runs, with status 1.
bool captureScreenWhenReady(QQuickWindow &window);

} // namespace korvel
