/*
 * Gives the Outlook tests a common starting point in which a TOutlook finds its registry entries
 * and works on recorded objects instead of a real Outlook. SetUp fills the registry and file list
 * that the lookups in TOutlook read, and TearDown checks that nothing is left open. Tests change
 * Fake before creating their TOutlook, since its constructor already reads the registry, and
 * afterwards search the journal for the calls made.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/recording_outlook.h"

namespace kv::mail::outlook {

// A recording system with a 64-bit Outlook 16 whose support libraries are registered, message
// boxes recorded and answered with MsgBoxAnswer; every test must leave no outside object alive.
class OutlookTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake.SetRegistry(THive::ClassesRoot, "Outlook.Application\\CurVer", "", "Outlook.Application.16");
        Fake.SetRegistry(THive::ClassesRoot, "CLSID\\{0006F03A-0000-0000-C000-000000000046}\\ProgID", "",
                         "Outlook.Application.16");
        Fake.SetRegistry(THive::LocalMachine, "SOFTWARE\\Microsoft\\Office\\16.0\\Outlook", "Bitness", "x64");
        Fake.SetRegistry(THive::ClassesRoot, "TypeLib\\{2C8CCB3A-CE4F-40A2-AA1C-E891338BF189}\\1.0\\0\\win64", "",
                         "C:\\Kalvora\\secman64.dll");
        // SecManAvailable also checks that the file exists. The Redemption lookup compares only
        // the file name, so its library needs no entry here.
        Fake.Files.insert("C:\\Kalvora\\secman64.dll");
        Fake.SetRegistry(THive::ClassesRoot, "TypeLib\\{2D5E2D34-BED5-4B9F-9793-A31E26E6806E}\\5.0\\0\\win64", "",
                         "C:\\Kalvora\\vxredemp64.dll");
        // The presenter captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        base::SetMsgBoxPresenter([this](const base::TMsgBoxRequest& request) {
            MsgBoxes.push_back(request.PlainText);
            return MsgBoxAnswer;
        });
    }
    void TearDown() override {
        base::SetMsgBoxPresenter(nullptr);
        EXPECT_EQ(Fake.LiveObjects, 0);
    }

    // A TOutlook connected for sending, with the journal cleared.
    std::unique_ptr<TOutlook> ConnectedOutlook() {
        auto outlook = std::make_unique<TOutlook>(Platform);
        outlook->Connect(0, true, true, false);
        // Drops the entries of connecting, so a test sees only what it causes itself.
        Fake.Journal.clear();
        return outlook;
    }

    bool Journaled(const std::string& entry) const {
        return std::find(Fake.Journal.begin(), Fake.Journal.end(), entry) != Fake.Journal.end();
    }
    bool JournaledStartingWith(const std::string& start) const {
        return std::any_of(Fake.Journal.begin(), Fake.Journal.end(),
                           [&](const std::string& entry) { return entry.starts_with(start); });
    }

    std::shared_ptr<TRecordingOutlookPlatform> Platform = std::make_shared<TRecordingOutlookPlatform>();
    // Refers into Platform's state, so Platform must be declared first: members are initialized in
    // declaration order.
    TRecordingOutlookState& Fake = *Platform->State();
    std::vector<std::string> MsgBoxes;
    int MsgBoxAnswer = base::idNo;
};

}  // namespace kv::mail::outlook
