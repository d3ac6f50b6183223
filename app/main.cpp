// countersteer: starts the game.

#include "app/GameSession.h"
#include "app/Options.h"

#include <iostream>

// The exit status is 2 for bad options, 0 after printing help, the option table or the version,
// and otherwise what runGame returns.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    cs::LaunchOptionsResult parsed = cs::parseOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "countersteer: " << parsed.error << "\nTry 'countersteer --help'.\n";
        return 2;
    }
    // With several of these flags set, the first test that matches wins, so help hides the
    // version.
    if (parsed.options.showHelp) {
        std::cout << cs::helpText();
        return 0;
    }
    if (parsed.options.showHelpMarkdown) {
        std::cout << cs::optionsMarkdownTable();
        return 0;
    }
    if (parsed.options.showVersion) {
        std::cout << "countersteer " << COUNTERSTEER_VERSION << "\n";
        return 0;
    }
    return cs::runGame(parsed.options);
}
