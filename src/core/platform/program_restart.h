#pragma once

namespace korvel {

// Ends the program cleanly and starts it again, for a state this run cannot
// go on from (a data wipe whose registry reset failed).
class ProgramRestart {
public:
    virtual ~ProgramRestart() = default;
    virtual void restart() = 0;
};

} // namespace korvel
