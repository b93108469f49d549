/*
 * Makes throwaway certificates for TLS tests and makes OpenSSL trust a chosen one. The constructor
 * builds and signs the certificate in memory, then writes it and its key as PEM files that the
 * server and the trust setting take by path. Both classes undo their effect when destroyed, so
 * they must outlive the connections that depend on them.
 */
#include "platform/http/testsupport/TestCertificate.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace httptest {
namespace {

// Takes the PEM writer as a callback, so one function serves both object types; each callback
// casts the pointer back to its own type.
void Write(const std::string& path, int (*write)(FILE*, void*), void* object) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr || write(file, object) != 1) throw std::runtime_error("cannot write " + path);
  std::fclose(file);
}

}  // namespace

TestCertificate::TestCertificate(const std::string& name) {
  char pattern[] = "/tmp/lv_cert_XXXXXX";
  // Replaces the X characters in the array itself, which gives each certificate its own folder.
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
  m_folder = pattern;
  m_certificate = m_folder + "/cert.pem";
  m_key = m_folder + "/key.pem";

  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(getpid()));
  // Starts a minute in the past, so the certificate is already valid when it is first used.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME* subject = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                             -1, 0);
  // Issuer and subject are the same, which lets this one file act as its own trust anchor.
  X509_set_issuer_name(certificate, subject);
  in6_addr probe{};
  const bool address = inet_pton(AF_INET, name.c_str(), &probe) == 1 || inet_pton(AF_INET6, name.c_str(), &probe) == 1;
  const std::string alternative = (address ? "IP:" : "DNS:") + name;
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alternative.c_str());
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
  // Signing comes last because the signature covers the fields and the extension set above.
  X509_sign(certificate, key, EVP_sha256());

  Write(m_certificate, [](FILE* f, void* o) { return PEM_write_X509(f, static_cast<X509*>(o)); }, certificate);
  Write(m_key,
        [](FILE* f, void* o) {
          return PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(o), nullptr, nullptr, 0, nullptr, nullptr);
        },
        key);
  X509_free(certificate);
  EVP_PKEY_free(key);
}

TestCertificate::~TestCertificate() {
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

TrustedCertificate::TrustedCertificate(const std::string& file) {
  if (const char* previous = std::getenv("SSL_CERT_FILE")) {
    m_had = true;
    // Copied, because the setenv below may invalidate the pointer from getenv.
    m_previous = previous;
  }
  setenv("SSL_CERT_FILE", file.c_str(), 1);
}

TrustedCertificate::~TrustedCertificate() {
  // A variable that was not set before is removed again, not left behind as an empty value.
  if (m_had) setenv("SSL_CERT_FILE", m_previous.c_str(), 1);
  else unsetenv("SSL_CERT_FILE");
}

}  // namespace httptest
