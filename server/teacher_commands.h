// The administrator's commands for the school's teachers: `teacher add LOGIN [--name NAME]`,
// `teacher list`, `teacher remove LOGIN`, `teacher reset LOGIN` and `teacher import FILE`. Each
// new or reset teacher gets a one-time address to set a password at; there is no default
// account and no password anywhere but the one each teacher sets.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace vkc {

struct TeacherCommands {
  CLI::App* teacher = nullptr;
  CLI::App* add = nullptr;
  CLI::App* list = nullptr;
  CLI::App* remove = nullptr;
  CLI::App* reset = nullptr;
  CLI::App* import = nullptr;
  std::string login, name, url, file;
};

/// Adds `teacher` and its commands to the app; `db` is the store's path option's value.
std::unique_ptr<TeacherCommands> AddTeacherCommands(CLI::App& app, std::string& db);

/// Runs the command parsed: its exit status (0, or 2 with one line on standard error per
/// refusal); -1 when no teacher command was parsed.
int RunTeacherCommand(const TeacherCommands& commands, const std::string& db);

}  // namespace vkc
