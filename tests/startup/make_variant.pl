#!/usr/bin/perl
# Makes a test variant of a program file, byte for byte:
#   make_variant.pl version FROM TO IN OUT   every zero-ended text FROM becomes TO (same length),
#                                            in the code's texts and in the version resource,
#                                            whose binary version fields follow (M.NN is M, NN)
#   make_variant.pl product FROM TO IN OUT   the version resource's texts FROM become TO
#   make_variant.pl flip OFFSET IN OUT        the byte at OFFSET has its lowest bit flipped
use strict;
use warnings;

my $mode = shift @ARGV;
my ($in, $out, $from, $to, $offset);
if ($mode eq 'version' || $mode eq 'product') {
    ($from, $to, $in, $out) = @ARGV;
    die "texts differ in length\n" unless length($from) == length($to);
} elsif ($mode eq 'flip') {
    ($offset, $in, $out) = @ARGV;
} else {
    die "usage: make_variant.pl version|product|flip ...\n";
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
} else {
    $offset = oct($offset) if $offset =~ /^0/;
    die "offset beyond $in\n" unless $offset < length($bytes);
    substr($bytes, $offset, 1) ^= chr(1);
}

open(my $target, '>:raw', $out) or die "$out: $!\n";
print $target $bytes;
close($target) or die "$out: $!\n";
