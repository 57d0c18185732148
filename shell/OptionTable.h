#pragma once
// A command line described as a table: each row names an option, its argument, one
// line of help, the environment variable that may also set it, and what it sets. The
// same rows read the environment, read the arguments and write the usage text, so an
// option costs one row. Environment variables are read first: a flag on the command
// line wins over its variable.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

template <class Settings> struct Option {
    using Set = std::function<bool(Settings&, const std::string&)>;
    Option(std::string name, std::string argument, std::string help, std::string environment, Set set,
           std::string shortName = {})
        : name(std::move(name))
        , argument(std::move(argument))
        , help(std::move(help))
        , environment(std::move(environment))
        , set(std::move(set))
        , shortName(std::move(shortName))
    {
    }

    std::string name; // "--service-url"
    std::string argument; // "URL"; empty for a switch
    std::string help; // one line
    std::string environment; // "LINGDU_SERVICE_URL"; empty when none
    // Stores the value (empty for a switch); false when it cannot be used.
    Set set;
    std::string shortName; // "-h"; empty when none
};

template <class Settings> class OptionTable {
public:
    using Lookup = std::function<std::optional<std::string>(const std::string&)>;

    OptionTable(std::string program, std::vector<Option<Settings>> rows)
        : m_program(std::move(program))
        , m_rows(std::move(rows))
    {
    }

    // The process environment, for `parse`.
    static std::optional<std::string> processEnvironment(const std::string& name)
    {
        const char* v = std::getenv(name.c_str());
        return v && *v ? std::optional<std::string>(v) : std::nullopt;
    }

    // Reads the environment, then `args` (without the program name), into `out`; an
    // error text for an unknown option, a missing argument or a value that cannot be used.
    std::optional<std::string> parse(const std::vector<std::string>& args, Settings& out,
                                     const Lookup& environment = &OptionTable::processEnvironment) const
    {
        for (const auto& row : m_rows) {
            if (row.environment.empty())
                continue;
            if (auto value = environment(row.environment); value && !row.set(out, *value))
                return "bad value for " + row.environment + ": " + *value;
        }
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string name = args[i];
            std::optional<std::string> value;
            if (auto eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
                value = name.substr(eq + 1);
                name.erase(eq);
            }
            const Option<Settings>* row = find(name);
            if (!row)
                return "unknown option: " + name;
            if (row->argument.empty()) {
                if (value)
                    return row->name + " takes no value";
                value = "";
            } else if (!value) {
                if (i + 1 >= args.size())
                    return "missing value for " + row->name;
                value = args[++i];
            }
            if (!row->set(out, *value))
                return "bad value for " + row->name + ": " + *value;
        }
        return std::nullopt;
    }

    // Every option, one line each, with its variable where it has one.
    std::string usage() const
    {
        std::string text = "usage: " + m_program + " [options]\n";
        for (const auto& row : m_rows) {
            std::string left = "  " + row.name + (row.argument.empty() ? "" : " " + row.argument);
            if (!row.shortName.empty())
                left += ", " + row.shortName;
            left.resize(std::max<std::size_t>(left.size() + 1, 28), ' ');
            text += left + row.help;
            if (!row.environment.empty())
                text += " [$" + row.environment + "]";
            text += "\n";
        }
        text += "A flag on the command line wins over its [$VARIABLE].\n";
        return text;
    }

private:
    const Option<Settings>* find(const std::string& name) const
    {
        for (const auto& row : m_rows)
            if (row.name == name || (!row.shortName.empty() && row.shortName == name))
                return &row;
        return nullptr;
    }

    std::string m_program;
    std::vector<Option<Settings>> m_rows;
};

} // namespace shell
