// The page's "alive" data of a program whose class holds a string and a
// vector and is handed to a function by value: each object's rows, the
// frame it lives in (the copy first a temporary of main's statement, then
// the parameter of the callee's frame), and its members' values as the
// standard library's printers write them, a long vector cut and counted;
// and a member whose class has no definition in the debug information.

#include "child_process.h"
#include "page_data_block.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

class AliveData : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string page = temporaryPath("alive_values.html");
        ChildSetup setup;
        setup.arguments = {"-o", page, std::string(TEST_PROGRAMS) + "/alive_values"};
        setup.timeoutSeconds = 120.0;
        const ChildResult run = runChild(WAYPOINT_EXPLORE, setup);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        data_ = new nlohmann::json(pageData(readFile(page)));
        std::filesystem::remove(page);
    }
    static void TearDownTestSuite()
    {
        delete data_;
        data_ = nullptr;
    }
    static const nlohmann::json& alive() { return (*data_)["alive"]; }
    // The row that shows `text`.
    static long long rowOf(const std::string& text)
    {
        const std::string rows = (*data_)["rows"]["text"];
        const std::size_t at = rows.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return static_cast<long long>(std::count(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }
    // The objects, each as "NAME born BORN died DIED", names as first placed, rows as the lines' texts.
    static std::vector<std::string> lives()
    {
        std::vector<std::string> said;
        const auto rowText = [](long long row) -> std::string {
            const std::string rows = (*data_)["rows"]["text"];
            std::size_t start = 0;
            for (long long r = 0; r < row; ++r) {
                start = rows.find('\n', start);
                if (start == std::string::npos) {
                    return "after the last line";
                }
                ++start;
            }
            // A call row names its object's address, which is the run's: shown as ADDRESS.
            const std::string text = rows.substr(start, rows.find('\n', start) - start);
            return "'" + std::regex_replace(text, std::regex("0x[0-9a-f]+"), "ADDRESS") + "'";
        };
        for (std::size_t o = 0; o < alive()["objects"].size(); ++o) {
            const nlohmann::json& object = alive()["objects"][o];
            std::string name;
            for (const nlohmann::json& place : alive()["places"]) {
                if (place[0] == o) {
                    name = place[2];
                    break;
                }
            }
            said.push_back(std::string(object[0]) + " " + name + " from " + rowText(object[3]) + " until " +
                           (object[4] == -1 ? std::string("never") : rowText(object[4])));
        }
        return said;
    }
    // Each value of the object: its members as "member = text".
    static std::vector<std::vector<std::string>> valuesOf(std::size_t object)
    {
        std::vector<std::vector<std::string>> values;
        for (const nlohmann::json& value : alive()["values"]) {
            if (value[0] != object) {
                continue;
            }
            std::vector<std::string> members;
            for (const nlohmann::json& member : value[2]) {
                members.push_back(std::string(member[0]) + " = " + std::string(member[1]));
            }
            values.push_back(members);
        }
        return values;
    }
    static nlohmann::json* data_;
};

nlohmann::json* AliveData::data_ = nullptr;

TEST_F(AliveData, EachObjectIsAliveFromItsConstructorsCallToItsDestructorsCall)
{
    ASSERT_EQ(alive()["why"], "");
    // Every call is a row of its own: an object lives from its constructor's row up to its destructor's.
    EXPECT_EQ(lives(), (std::vector<std::string>{
                           "Note kept from 'made #1 Note ADDRESS at alive_values.cpp:31 kept' until "
                           "'destroy #1 Note ADDRESS at alive_values.cpp:40 kept'",
                           "Note temporary at alive_values.cpp:33 from 'copy #2 Note ADDRESS from #1 at "
                           "alive_values.cpp:33 \"temporary at alive_values.cpp:33\"' until "
                           "'destroy #2 Note ADDRESS at alive_values.cpp:33 passed'",
                           "Note new at alive_values.cpp:35 from 'made #3 Note ADDRESS at alive_values.cpp:35 "
                           "\"new at alive_values.cpp:35\"' until 'destroy #3 Note ADDRESS at alive_values.cpp:37 "
                           "\"new at alive_values.cpp:35\"'",
                       }));
}

TEST_F(AliveData, TheCopyIsATemporaryOfMainsStatementThenTheParameterOfTheCallee)
{
    std::vector<std::string> places;
    for (const nlohmann::json& place : alive()["places"]) {
        if (place[0] == 1) {
            places.push_back(std::string(place[2]) + " in " + std::string(place[4]) + " at depth " +
                             std::to_string(place[3].get<long long>()) + ", row " +
                             std::to_string(place[1].get<long long>()));
        }
    }
    // The copy's row is main's; the parameter is read's from the first row inside read().
    EXPECT_EQ(places,
              (std::vector<std::string>{"temporary at alive_values.cpp:33 in main() at depth 0, row " +
                                            std::to_string(rowOf("copy #2")),
                                        "passed in read(Note) at depth 1, row " + std::to_string(rowOf("in read"))}));
    // The heap's object has no frame.
    EXPECT_EQ(alive()["places"].back()[3], -1);
}

TEST_F(AliveData, MembersAreTheirTextAndTheirElementsAndALongVectorIsCutAndCounted)
{
#ifdef _LIBCPP_VERSION
    GTEST_SKIP() << "the printers gdb loads are libstdc++'s: libc++'s strings and vectors show as their raw members";
#endif
    const std::vector<std::string> kept{"text_ = \"kept in main\"",
                                        "marks_ = std::vector of length 3, capacity 3 = {1, 2, 3}"};
    // Read once made and again as the copy's source: the same value, kept once.
    EXPECT_EQ(valuesOf(0), std::vector<std::vector<std::string>>{kept});
    EXPECT_EQ(valuesOf(1), std::vector<std::vector<std::string>>{kept});
    EXPECT_EQ(valuesOf(2), (std::vector<std::vector<std::string>>{
                               {"text_ = \"on the heap\"",
                                "marks_ = std::vector of length 100000, capacity 100000 = {7, 7, 7, 7, 7, 7, 7, 7, 7, "
                                "7...} \xe2\x80\xa6 99990 more elements"}}));
    // Each value says before which row it was read: the copy's as it was made, before the line read() writes.
    for (const nlohmann::json& value : alive()["values"]) {
        if (value[0] == 1) {
            EXPECT_EQ(value[1], rowOf("in read"));
        }
    }
}

// A member whose class has no definition in the program's debug information
// cannot be read: its text names the class and says what to do. GCC leaves
// out Shelf's, whose virtual members are defined in a file built without -g;
// Clang keeps Shelf's but leaves out std::string's, unless -fstandalone-debug.
TEST(AliveValues, AMemberWhoseClassHasNoDefinitionSaysWhy)
{
#ifdef _LIBCPP_VERSION
    GTEST_SKIP() << "the printers gdb loads are libstdc++'s: libc++'s strings show as their raw members";
#endif
    const std::string page = temporaryPath("undefined_member.html");
    ChildSetup setup;
    setup.arguments = {"-o", page, std::string(TEST_PROGRAMS) + "/undefined_member"};
    setup.timeoutSeconds = 120.0;
    const ChildResult run = runChild(WAYPOINT_EXPLORE, setup);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const nlohmann::json data = pageData(readFile(page));
    std::filesystem::remove(page);
    ASSERT_FALSE(data["alive"]["values"].empty()) << data["alive"].dump();
    std::map<std::string, std::string> members;
    for (const nlohmann::json& member : data["alive"]["values"][0][2]) {
        members[member[0]] = member[1];
    }
    const std::string why = " has no definition in the debug information: with Clang, build with -fstandalone-debug)";
#ifdef __clang__
    EXPECT_EQ(members["text"], "(std::string" + why);
    EXPECT_NE(members["shelf"].find("books = 3"), std::string::npos) << members["shelf"];
#else
    EXPECT_EQ(members["text"], "\"a room\"");
    EXPECT_EQ(members["shelf"], "(Shelf" + why);
#endif
}

}  // namespace
