/*
 * Checks that the multipart reader takes the boundary from a Content-Type value, in mixed case and
 * with its quotes removed, and splits a form-data body into named fields. Field content keeps its
 * inner CRLFs. Bodies are refused when they have no delimiter, no form-data Content-Disposition or
 * no closing delimiter.
 */
#include "server/MultipartForm.h"

#include <gtest/gtest.h>

using server::MultipartForm;

TEST(MultipartForm, ReadsTheClientsBodyAndRefusesMalformedOnes)
{
    const std::string boundary = "---------------------------1qaz21787296";
    EXPECT_EQ(MultipartForm::boundaryOf("multipart/form-data; boundary=" + boundary), boundary);
    EXPECT_EQ(MultipartForm::boundaryOf("Multipart/Form-Data; charset=utf-8; boundary=\"ab c\""), "ab c");
    EXPECT_FALSE(MultipartForm::boundaryOf("application/json"));
    EXPECT_FALSE(MultipartForm::boundaryOf("multipart/form-data"));

    const std::string body =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\nQUJD\r\n--" + boundary + "--\r\n";
    auto fields = MultipartForm::parse(body, boundary);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 1u);
    EXPECT_EQ((*fields)[0].name, "params");
    EXPECT_EQ((*fields)[0].content, "QUJD");

    // The first part has an unquoted name, an extra header and content with an inner CRLF. The
    // second has a filename and empty content, and the body ends at the closing delimiter with no
    // trailing CRLF.
    auto two = MultipartForm::parse(
        "--b\r\nContent-Disposition: form-data; name=a\r\nContent-Type: text/plain\r\n\r\n"
        "x\r\ny\r\n--b\r\nContent-Disposition: form-data; name=\"c\"; filename=\"f\"\r\n\r\n\r\n--b--",
        "b");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].content, "x\r\ny");
    EXPECT_EQ((*two)[1].name, "c");
    EXPECT_EQ((*two)[1].content, "");

    for (const char* bad :
         {"", "no delimiter", "--b\r\n\r\nx\r\n--b--", "--b\r\nContent-Disposition: form-data; name=a\r\n\r\nx",
          "--b\r\nContent-Disposition: attachment; name=a\r\n\r\nx\r\n--b--", "--bX"})
        EXPECT_FALSE(MultipartForm::parse(bad, "b")) << bad;
}
