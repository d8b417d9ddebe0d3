#!/usr/bin/env bash
# Signs Windows programs and installers in place (Authenticode, with Debian's
# osslsigncode): a SHA-256 digest, and the product's name and address in the
# signature, which Windows shows as the publisher's details. The
# certificate, from the environment:
#   KESP_SIGN_PKCS12         a PKCS#12 file with the certificate and its key;
#   or KESP_SIGN_CERT        the certificate in PEM (then the chain, if any)
#   and KESP_SIGN_KEY        its private key in PEM;
#   KESP_SIGN_PASSWORD_FILE  the PKCS#12 file's or the key's password, on the
#                            file's first line (where it has one);
#   KESP_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional), so that
#                            the signature stays valid after the certificate
#                            expires;
#   KESP_SIGN_URL            the address in the signature (default
#                            https://kesp.github.io/).
# The signing time written is SOURCE_DATE_EPOCH where set: without a time
# stamp, the same files, key and osslsigncode version then give the same
# bytes. With no file named, it checks the settings alone.
# Usage: sign.sh [FILE...]
set -euo pipefail
fail() { echo "sign.sh: $*" >&2; exit 2; }
readable() { [ -r "$2" ] || fail "$1 names no readable file: '$2'"; }

arguments=(-h sha256 -n KESP -i "${KESP_SIGN_URL:-https://kesp.github.io/}")
if [ -n "${KESP_SIGN_PKCS12:-}" ]; then
  [ -z "${KESP_SIGN_CERT:-}${KESP_SIGN_KEY:-}" ] || fail "give KESP_SIGN_PKCS12 or KESP_SIGN_CERT and KESP_SIGN_KEY, not both"
  readable KESP_SIGN_PKCS12 "$KESP_SIGN_PKCS12"
  arguments+=(-pkcs12 "$KESP_SIGN_PKCS12")
elif [ -n "${KESP_SIGN_CERT:-}" ] || [ -n "${KESP_SIGN_KEY:-}" ]; then
  readable KESP_SIGN_CERT "${KESP_SIGN_CERT:-}"
  readable KESP_SIGN_KEY "${KESP_SIGN_KEY:-}"
  arguments+=(-certs "$KESP_SIGN_CERT" -key "$KESP_SIGN_KEY")
else
  fail "no certificate: set KESP_SIGN_PKCS12, or KESP_SIGN_CERT and KESP_SIGN_KEY"
fi
if [ -n "${KESP_SIGN_PASSWORD_FILE:-}" ]; then
  readable KESP_SIGN_PASSWORD_FILE "$KESP_SIGN_PASSWORD_FILE"
  arguments+=(-readpass "$KESP_SIGN_PASSWORD_FILE")
fi
[ -z "${KESP_SIGN_TIMESTAMP_URL:-}" ] || arguments+=(-ts "$KESP_SIGN_TIMESTAMP_URL")
[ -z "${SOURCE_DATE_EPOCH:-}" ] || arguments+=(-time "$SOURCE_DATE_EPOCH")

for file in "$@"; do
  # osslsigncode writes a new file; a failed signing leaves the old one.
  signed="$file.signed"
  rm -f "$signed"
  osslsigncode sign "${arguments[@]}" -in "$file" -out "$signed" >/dev/null ||
    { rm -f "$signed"; fail "could not sign $file"; }
  mv "$signed" "$file"
done
