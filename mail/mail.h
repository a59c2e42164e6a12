#pragma once

// Mail sending. The one entry is the dispatcher TMailSendClass (mail_send_class.h): it builds the
// MIME message (mime_message.h), signs it with S/MIME when the account asks for it
// (smime_signing.h) and hands it to a transport: the SMTP transport (smtp_send.h: configured
// server with TLS and login, or the recipients' mail hosts) over the SMTP client (smtp_client.h,
// sasl_mechanisms.h), or the Outlook transport behind its interface (outlook_transport.h). Beside
// it, mime_attachments.h lists the attachments of a received MIME message (for the e-invoice
// recognition of the host).
//
// It assumes of the layers below: base for the account record, text helpers and streams,
// certificates for the sender's signing certificate, and oauth_net for TLS connections, DNS
// servers and MX look-ups. Everything runs on the caller's thread and blocks until the mail is
// delivered or has failed. No password or token leaves this layer except to the server it is
// meant for.

#include "mail/attachments_list.h"
#include "mail/header_decoding.h"
#include "mail/mail_send_class.h"
