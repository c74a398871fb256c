#!/usr/bin/perl
# Makes a test variant of a program file, byte for byte:
#   make_variant.pl version FROM TO IN OUT   every zero-ended text FROM becomes TO (same length),
#                                            in the code's texts and in the version resource,
#                                            whose binary version fields follow (M.NN is M, NN)
#   make_variant.pl product FROM TO IN OUT   the version resource's texts FROM become TO
#   make_variant.pl flip OFFSET IN OUT        the byte at OFFSET has its lowest bit flipped
#   make_variant.pl stamp FROM IN OUT         the RFC 3161 time-stamp token of IN's signature
#                                            is replaced by FROM's (tokens of equal length)
use strict;
use warnings;

my $mode = shift @ARGV;
my ($in, $out, $from, $to, $offset);
if ($mode eq 'version' || $mode eq 'product') {
    ($from, $to, $in, $out) = @ARGV;
    die "texts differ in length\n" unless length($from) == length($to);
} elsif ($mode eq 'flip') {
    ($offset, $in, $out) = @ARGV;
} elsif ($mode eq 'stamp') {
    ($from, $in, $out) = @ARGV;
} else {
    die "usage: make_variant.pl version|product|flip|stamp ...\n";
}

open(my $source, '<:raw', $in) or die "$in: $!\n";
my $bytes = do { local $/; <$source> };
close($source);

sub utf16 { return join('', map { $_ . "\0" } split(//, $_[0])) . "\0\0"; }

# The resource's binary fields: FILEVERSION and PRODUCTVERSION after the signature and the
# structure version.
sub set_version_fields {
    my ($version) = @_;
    my ($major, $minor) = $version =~ /^(\d+)\.(\d+)$/ or die "version $version is not M.NN\n";
    my $at = index($bytes, pack('V', 0xFEEF04BD));
    die "no version resource in $in\n" if $at < 0;
    my $high = pack('V', ($major << 16) | $minor);
    substr($bytes, $at + 8, 16) = $high . pack('V', 0) . $high . pack('V', 0);
}

# Where the time-stamp token lies in a signed file: after the attribute's object identifier
# 1.3.6.1.4.1.311.3.3.1, the SET (with a two-byte length) that holds it.
sub stamp_token {
    my ($file, $name) = @_;
    my $oid = "\x06\x0a\x2b\x06\x01\x04\x01\x82\x37\x03\x03\x01\x31\x82";
    my $at = index($file, $oid);
    die "no time-stamp in $name\n" if $at < 0;
    my $length = unpack('n', substr($file, $at + length($oid), 2));
    return ($at + length($oid) + 2, $length);
}

if ($mode eq 'version') {
    my $count = ($bytes =~ s/\Q$from\E\0/$to\0/g);
    die "no text $from in $in\n" unless $count;
    my ($wide_from, $wide_to) = (utf16($from), utf16($to));
    my $wide = ($bytes =~ s/\Q$wide_from\E/$wide_to/g);
    die "no version text $from in $in\n" unless $wide;
    set_version_fields($to);
} elsif ($mode eq 'product') {
    my ($wide_from, $wide_to) = (utf16($from), utf16($to));
    my $count = ($bytes =~ s/\Q$wide_from\E/$wide_to/g);
    die "no version text $from in $in\n" unless $count;
} elsif ($mode eq 'stamp') {
    open(my $donor, '<:raw', $from) or die "$from: $!\n";
    my $donor_bytes = do { local $/; <$donor> };
    close($donor);
    my ($at, $length) = stamp_token($bytes, $in);
    my ($donor_at, $donor_length) = stamp_token($donor_bytes, $from);
    die "the stamps of $in and $from differ in length\n" unless $length == $donor_length;
    substr($bytes, $at, $length) = substr($donor_bytes, $donor_at, $donor_length);
} else {
    $offset = oct($offset) if $offset =~ /^0/;
    die "offset beyond $in\n" unless $offset < length($bytes);
    substr($bytes, $offset, 1) ^= chr(1);
}

open(my $target, '>:raw', $out) or die "$out: $!\n";
print $target $bytes;
close($target) or die "$out: $!\n";
