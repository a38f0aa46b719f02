#pragma once

class QQmlEngine;

namespace korvel {

// Buttons show their labels as the texts write them (sentence case); the
// Material style would upper-case every button, tab and tool button. Call once
// per process after the controls style is chosen and before the first view is
// built: the style's theme is shared by every engine of the process, popups
// included, so no button has to say so itself.
//
// The theme exists once an engine has imported the controls; `engine` is made
// to import them when none has yet. Best called after the root component has
// been compiled by that engine, when it costs nothing.
void useMixedCaseButtonLabels(QQmlEngine &engine);

// The same for code that has no engine yet (tests, benchmarks): imports the
// controls through a short-lived engine of its own when needed.
void useMixedCaseButtonLabels();

} // namespace korvel
