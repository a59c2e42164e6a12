/*
 * Stands in for the program's main services while a test runs. The constructor registers the
 * object through SetMain and the destructor clears that again, so it must outlive all code that
 * uses the services. A test sets the public fields to choose what the getters report, and reads
 * Scripts to see what was sent to the page.
 */
#pragma once

// Test double of the main window's services: a UI folder and, when a project is open, the database.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appdata/app_services.h"
#include "base/exceptions.h"

namespace kv::appdata::test {

class TTestMainServices : public IMainServices {
public:
    explicit TTestMainServices(std::filesystem::path uiFolder) : FUIFolder(std::move(uiFolder)) {
        SetMain(this);
    }
    ~TTestMainServices() override { SetMain(nullptr); }

    TDbHandler& DbHandler() override {
        if (!Db) throw base::Exception("no project open");
        return *Db;
    }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return ProjectFile; }
    // Nothing is run: the script is kept in call order and reported as successful.
    bool ExecuteScriptNoRes(const std::string& javaScript) override {
        Scripts.push_back(javaScript);
        return true;
    }
    std::string UIRootFolder() const override { return FUIFolder.string() + "/"; }
    std::string UIOrigin() const override { return "https://kalvora.ui"; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }

    // Not owned. While it is null, DbHandler throws.
    TDbHandler* Db = nullptr;
    std::string ProjectFile;
    std::vector<std::string> Scripts;

private:
    std::filesystem::path FUIFolder;
};

}  // namespace kv::appdata::test
