// Tests of the attachment list of a mail: files with the names the recipient sees and how each is packed.
#include "mail/attachments_list.h"

#include <gtest/gtest.h>

namespace kv::mail {
namespace {

TEST(AttachmentsList, NamesShownToTheRecipient) {
    TAttachmentsList list;
    list.Add("/tmp/a1b2.html", "RechnungRE-9.pdf");
    list.Add("/home/anna/Belege/Quittung.pdf");
    list.Add("C:\\Daten\\Liste.csv");
    EXPECT_EQ(list.GetViewNameOrFileName(0), "RechnungRE-9.pdf");
    EXPECT_EQ(list.GetViewNameOrFileName(1), "Quittung.pdf");
    EXPECT_EQ(list.GetViewNameOrFileName(2), "Liste.csv");
    EXPECT_EQ(list.GetViewName(1), "");
    EXPECT_EQ(list.GetFileName(1), "/home/anna/Belege/Quittung.pdf");
}

TEST(AttachmentsList, CopiesAreIndependent) {
    TAttachmentsList source;
    source.Add("/tmp/x.pdf", "x.pdf", true, true, "geheim");
    base::TStringList files{"/tmp/y.pdf"};
    EXPECT_TRUE(source.AssignFrom(files));

    TAttachmentsList copy;
    copy.AddStrings(source);
    ASSERT_EQ(copy.Count(), 2);
    copy.GetObject(0).ViewName = "anders.pdf";
    copy.GetObject(0).AttachmentZIPFiles.EncryptPassword = "neu";
    EXPECT_EQ(source.GetViewName(0), "x.pdf");
    EXPECT_EQ(source.GetObject(0).AttachmentZIPFiles.EncryptPassword, "geheim");
    EXPECT_TRUE(source.GetObject(0).AttachmentZIPFiles.ZipAndEncryptIt);

    copy.PutObject(1, nullptr);
    EXPECT_EQ(copy.GetViewName(1), "");
    EXPECT_EQ(copy.GetObject(1).ViewName, "");  // made on first use
}

}  // namespace
}  // namespace kv::mail
