#pragma once

// PDF signing: the seller's signature settings (TPDFSigning, stored as Base64 of its JSON in the
// seller setting "CompanyPDFSignature") and the signer (TPDFileSignatureClass) that gives a PDF file
// or a PDF in memory a PAdES baseline signature: a detached CMS (SHA-256, ESS signing-certificate-v2)
// in an incremental update that keeps every original byte, optionally with an RFC 3161 time stamp,
// a certification (DocMDP) that locks the document, and the OCSP answer of the certificate's
// responder in the document's security store.
//
// What it assumes of the layers below: OpenSSL 3 for CMS, PKCS#12, OCSP and time-stamp requests;
// libqpdf to read the PDF's objects (the update itself is written here); the internet layer
// (oauth_net/) for HTTP(S) transfers and the secret store that keeps the PKCS#12 password out of the
// settings; the user's certificate store of certificates/.
// Nothing here shows a window; the dialogs that edit the settings are in pdfsign/ui/.

#include "pdfsign/pdf_file_signature.h"
#include "pdfsign/pdf_signing.h"
