#pragma once

// The e-invoice layer of the host: the CGI runner that runs the UI folder's PHP scripts
// (cgi_runner.h) and reads their reply, the parameter files, the creation of e-invoice XML and
// hybrid PDFs (einvoice_creation.h), the reading of received invoices, the check scripts
// (einvoice_scripts.h) and their report rows. What it may assume of the layers below: the UI origin
// of the browser layer; below the host, php-cgi on the system or in the UI folder, and the PDF and
// XML kit (platform/pdfxml).
//
// This header gathers the headers the layers above use.

#include "host/einvoice/cgi_reply.h"
#include "host/einvoice/cgi_runner.h"
#include "host/einvoice/einvoice_creation.h"
#include "host/einvoice/einvoice_reader.h"
#include "host/einvoice/einvoice_scripts.h"
#include "host/einvoice/validation_report_rows.h"
