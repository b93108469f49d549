#pragma once
// A self-signed certificate and its key, written as PEM files into a folder of its own.
#include <string>

namespace httptest {

class TestCertificate {
 public:
  // A certificate for the name (an IP address or a DNS name), valid from now for a day.
  explicit TestCertificate(const std::string& name);
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  const std::string& certificateFile() const { return m_certificate; }
  const std::string& keyFile() const { return m_key; }

 private:
  std::string m_folder;
  std::string m_certificate;
  std::string m_key;
};

// Points OpenSSL's trust store at one certificate file while it lives (SSL_CERT_FILE).
class TrustedCertificate {
 public:
  explicit TrustedCertificate(const std::string& file);
  ~TrustedCertificate();
  TrustedCertificate(const TrustedCertificate&) = delete;
  TrustedCertificate& operator=(const TrustedCertificate&) = delete;

 private:
  bool m_had = false;
  std::string m_previous;
};

}  // namespace httptest
