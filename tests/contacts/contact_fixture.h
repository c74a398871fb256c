// The contact setup page on the real main window, with the boxes it shows answered.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/page_driver.h"
#include "support/message_boxes.h"

class ContactPageTest : public testing::Test {
  protected:
    // Opens the main window on the contact setup page. Unless firstRun, the first-run series is
    // taken as done, so that a save only refreshes the menu.
    void OpenContactPage(bool firstRun = false);
    // Types a complete record into the form (state "CA") without saving it.
    void FillForm(const std::string& address);
    // FillForm, then "Add / Update"; returns the boxes it showed.
    std::vector<std::string> Save(const std::string& address);
    std::vector<std::string> NewBoxes();

    MessageBoxWatcher boxes;
    size_t seen = 0;
};
