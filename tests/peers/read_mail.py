"""Prints how Python's email package reads a message file: headers, the addresses of the address
headers, text, attachments (as JSON); with --with-data each attachment also carries its bytes as
Base64 ("data")."""
import base64, email, email.policy, hashlib, json, sys

raw = open(sys.argv[1], "rb").read()
message = email.message_from_bytes(raw, policy=email.policy.default)
result = {
    "headers": {name: str(value) for name, value in message.items()},
    "addresses": {name: [address.addr_spec for address in message[name].addresses]
                  for name in ("From", "To", "Cc", "Reply-To") if name in message},
    "header_names": list(message.keys()),
    "content_type": message.get_content_type(),
    "content_type_raw": message.get("Content-Type", ""),
    "charset": message.get_content_charset(),
    "is_multipart": message.is_multipart(),
    "text": None,
    "text_content_type_raw": None,
    "attachments": [],
}
for part in message.walk():
    if part.is_multipart():
        continue
    filename = part.get_filename()
    if filename is None and result["text"] is None and part.get_content_type() == "text/plain":
        result["text"] = part.get_content()
        result["text_content_type_raw"] = part.get("Content-Type", "")
    elif filename is not None:
        data = part.get_payload(decode=True)
        attachment = {"filename": filename, "content_type": part.get_content_type(),
                      "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)}
        if "--with-data" in sys.argv[2:]:
            attachment["data"] = base64.b64encode(data).decode()
        result["attachments"].append(attachment)
print(json.dumps(result))
