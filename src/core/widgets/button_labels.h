#pragma once

namespace korvel {

// Buttons show their labels as the texts write them (sentence case); the
// Material style would upper-case every button, tab and tool button. Call once
// per process after the controls style is chosen and before the first view is
// built: the style's theme is shared by every engine of the process, popups
// included, so no button has to say so itself.
void useMixedCaseButtonLabels();

} // namespace korvel
