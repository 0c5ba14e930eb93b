// The named commands drive the station as the windows' actions did, and each
// can be written to a trace.
#include <gtest/gtest.h>

#include "station/engine_commands.h"
#include "test_station.h"

namespace corvanta {
namespace {

// Runs nine commands in order against one test station, then checks both the state they leave
// behind and one trace line per command.
TEST(EngineCommands, AScriptOfCommandsDrivesTheStationAndEachLineOfItsTraceNamesTheCommand) {
    testing::TestStation t;
    Supervisor supervisor(t.station, nullptr);
    EngineParts engine{t.station, supervisor};
    const std::vector<EngineCommand> script = {
        command::StartSession{},
        command::SelectPort{2},
        command::ChooseTiming{true},
        command::ConfirmSettings{true},
        command::OpenRemoteKeyboard{},
        command::SelectRemoteAddress{7},
        command::CloseRemoteKeyboard{},
        command::Acknowledge{RowKind::Alarm, 7, "ann"},
        command::ForgetUnit{12, "ann"},
    };
    std::vector<std::string> trace;
    for (const EngineCommand& command : script) {
        // Each trace line is produced before its command is applied, so it describes the command
        // itself and does not depend on the state the command leaves.
        trace.push_back(describeCommand(command));
        applyCommand(engine, command);
        // Exclusive mode must already be on once an address is chosen on the open remote keyboard;
        // the later check shows that closing the keyboard turns it off again.
        if (std::holds_alternative<command::SelectRemoteAddress>(command)) EXPECT_TRUE(t.state.exclusiveMode);
    }
    EXPECT_TRUE(t.state.settingsConfirmed);
    EXPECT_TRUE(t.state.range64);
    EXPECT_TRUE(t.state.legacyOs);
    EXPECT_EQ(t.state.portNumber, 2);
    EXPECT_FALSE(t.state.exclusiveMode);
    // ChooseTiming{true} reads as 98/Me and ConfirmSettings{true} as range 00-63, matching the
    // legacyOs and range64 flags checked above; Acknowledge shows the alarm kind as 0 and its
    // address padded to 07.
    EXPECT_EQ(trace, (std::vector<std::string>{"StartSession", "SelectPort Com 2", "ChooseTiming 98/Me",
                                               "ConfirmSettings range 00-63", "OpenRemoteKeyboard",
                                               "SelectRemoteAddress 7", "CloseRemoteKeyboard",
                                               "Acknowledge 07 kind 0 by ann", "ForgetUnit 12 by ann"}));
}

}  // namespace
}  // namespace corvanta
